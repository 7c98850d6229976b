#pragma once

#include "ui/screen.h"

#include <QJsonObject>
#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

class QVariantAnimation;

// The first screen: an animated title card shown for at least three seconds while it decides
// where the user goes: home when a stored session is valid (or the service is unreachable and a
// cached user record exists), otherwise sign-in. It announces its choice once.
class SplashScreen : public Screen {
  Q_OBJECT
 public:
  // The routing's waits. Tests shorten them; the product uses the defaults.
  struct Timing {
    std::chrono::milliseconds initialWait{3000};
    std::chrono::milliseconds sessionCheckLimit{5000};
    std::chrono::milliseconds refreshLimit{5000};
  };
  static void setTiming(const Timing &timing);
  static Timing timing();

  explicit SplashScreen(QWidget *parent = nullptr);
  ~SplashScreen() override;

  QString versionText() const { return _versionText; }

 signals:
  // Home, opened with the user's display name (never blank).
  void homeChosen(const QString &name);
  // Sign-in, at the username step for a signed-in user without a name.
  void signInChosen(bool startAtUsername);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QCoro::Task<> _checkSessionAndNavigate();
  QCoro::Task<> _refreshAndGoHome(QJsonObject cached);
  void _goHomeWith(const QString &name);
  void _goToSignIn();

  QVariantAnimation *_mainController = nullptr;
  QVariantAnimation *_pulseController = nullptr;
  QVariantAnimation *_heartController = nullptr;
  qreal _main = 0;
  qreal _heartScale = 1.0;
  bool _heartStarted = false;
  QString _versionText;
};
