#pragma once

#include "models/user.h"
#include "ui/screen.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class AccentButton;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;
class Spinner;

// Signs a user in with an Indian mobile number and a one-time code, and lets a new user choose a
// username. Three steps on one screen: mobile number, code, username.
class SignInScreen : public Screen {
  Q_OBJECT
 public:
  enum class Step { input, otp, username };

  // The screen's waits. Tests shorten them; the product uses the defaults.
  struct Timing {
    std::chrono::milliseconds countdownTick{1000};
    std::chrono::milliseconds refocusAfterWrongCode{420};
    std::chrono::milliseconds usernameFocusDelay{300};
    std::chrono::milliseconds homeRefreshLimit{8000};
  };
  static void setTiming(const Timing &timing);
  static Timing timing();

  static constexpr int resendSeconds = 30;
  static constexpr int minUsernameLength = 2;
  static constexpr int maxUsernameLength = 50;

  explicit SignInScreen(bool startAtUsername, QWidget *parent = nullptr);
  ~SignInScreen() override;

  Step step() const { return _step; }
  int countdown() const { return _countdown; }
  bool isBusy() const { return _busy; }
  bool isVerifying() const { return _verifying; }
  bool isResending() const { return _resending; }
  // The six code boxes' texts joined in order.
  QString code() const;

 signals:
  // The user is signed in and has a name; the cached user record is written.
  void signedIn(const QString &name);
  // A username was saved without a user record at hand: the start's routing should run again.
  void restartRequested();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QCoro::Task<> _handleSendOtp();
  QCoro::Task<> _verifyMobileOtp();
  QCoro::Task<> _resend();
  QCoro::Task<> _saveUsername();
  QCoro::Task<> _restartWithNewNumber();
  void _goHome(const User &user, const QString &name);
  void _showUsernameStep();
  void _startTimer();
  void _onOtpInput(int index);
  // A code pasted into box `index`: its digits fill that box and the ones after it.
  void _onOtpPaste(int index, const QString &text);
  void _changeNumber();
  void _setStep(Step step);
  void _replayEntrance();
  void _setBusy(bool busy);
  void _snack(const QString &text, bool error);
  void _refresh();
  void _placeSheet();
  void _applyWindowClass();

  QWidget *_buildMobileStep();
  QWidget *_buildCodeStep();
  QWidget *_buildUsernameStep();

  Step _step;
  bool _busy = false;
  bool _verifying = false;
  bool _resending = false;
  int _countdown = resendSeconds;
  std::optional<User> _heldUser;

  QTimer *_countdownTimer = nullptr;
  QVariantAnimation *_anim = nullptr;
  QVariantAnimation *_mShakeCtrl = nullptr;
  qreal _slideFraction = 0;  // 0.15 at the start of the entrance, 0 in place

  // Layout
  QVBoxLayout *_layout = nullptr;
  QWidget *_topMargin = nullptr;
  QWidget *_gap = nullptr;
  QWidget *_sheetHost = nullptr;
  QWidget *_sheet = nullptr;
  QGraphicsOpacityEffect *_sheetOpacity = nullptr;
  QScrollArea *_scroll = nullptr;
  QVBoxLayout *_scrollLayout = nullptr;
  QWidget *_mobilePage = nullptr;
  QWidget *_codePage = nullptr;
  QWidget *_usernamePage = nullptr;

  // Mobile number step
  QLineEdit *_mobileField = nullptr;
  AccentButton *_sendButton = nullptr;
  // Code step
  QLabel *_codeIntro = nullptr;
  QLabel *_codeNumber = nullptr;
  Spinner *_verifySpinner = nullptr;
  QWidget *_codeRowHost = nullptr;
  QWidget *_codeRow = nullptr;
  QList<QLineEdit *> _codeFields;
  QWidget *_countdownRow = nullptr;
  QLabel *_countdownLabel = nullptr;
  QWidget *_resendRow = nullptr;
  QPushButton *_resendButton = nullptr;
  QPushButton *_resendArrow = nullptr;
  Spinner *_resendSpinner = nullptr;
  Spinner *_busySpinner = nullptr;
  QPushButton *_changeNumberButton = nullptr;
  AccentButton *_verifyButton = nullptr;
  // Username step
  QLineEdit *_usernameField = nullptr;
  AccentButton *_continueButton = nullptr;
  QPushButton *_differentNumberButton = nullptr;
};
