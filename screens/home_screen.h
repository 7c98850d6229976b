#pragma once

#include "ui/screen.h"

#include <QPixmap>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class AppBottomNav;
class QLabel;
class QWidget;

// Where a signed-in user lands. This build shows the header (wordmark, bell and avatar tiles, the
// greeting and the welcome line that follow the shared profile state) above the bottom bar, and
// loads the profile snapshot.
class HomeScreen : public Screen {
  Q_OBJECT
 public:
  explicit HomeScreen(const QString &name, QWidget *parent = nullptr);

  QString name() const { return _name; }

  // "GOOD MORNING" for hours 0–11, "GOOD AFTERNOON" for 12–16, "GOOD EVENING" for 17–23.
  static QString _getGreeting(int hour);

  int noticeBottomInset() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QCoro::Task<> _loadProfileSnapshot();
  QCoro::Task<> _loadAvatarPhoto(QString url);
  void _openNotifications();
  void _openAccountDrawer();
  void _onProfileChanged();

  QString _name;
  QWidget *_header = nullptr;
  QLabel *_greeting = nullptr;
  QLabel *_welcome = nullptr;
  QWidget *_avatar = nullptr;
  AppBottomNav *_bottomNav = nullptr;
  QString _photoUrl;
  QPixmap _photo;
};
