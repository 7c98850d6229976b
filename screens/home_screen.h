#pragma once

#include "platform/app_lifecycle.h"
#include "ui/screen.h"

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

class AppBottomNav;
class QLabel;
class QStackedWidget;
class QWidget;
class Session;
class ShowcaseCardStack;
class StudioSurface;

// Where a signed-in user lands, in two pages that both stay alive: page 0 the home content (header,
// studio card, showcase), page 1 the studio, created on the first start and kept running behind
// the home page afterwards. The session is watched while the screen exists, and the screen follows
// whether the shared browser profile holds a Google sign-in. It announces what the user asks for
// (notifications, the account drawer, the Google connection); the app flow opens them.
class HomeScreen : public Screen {
  Q_OBJECT
 public:
  // The screen's waits. Tests shorten them; the product uses the defaults.
  struct Timing {
    std::chrono::milliseconds showcaseAutoplay{4000};
  };
  static void setTiming(const Timing &timing);
  static Timing timing();

  // Shown for two seconds when the studio is started before its address is known.
  static QString studioUnavailableNotice();

  HomeScreen(const QString &name, Session &session, QWidget *parent = nullptr);
  ~HomeScreen() override;

  QString name() const { return _name; }

  // "GOOD MORNING" for hours 0–11, "GOOD AFTERNOON" for 12–16, "GOOD EVENING" for 17–23.
  static QString _getGreeting(int hour);

  int noticeBottomInset() const override;
  // Allowed on the home page; on the studio page refused, and the studio page leaves instead.
  bool handleBackRequest() override;
  // On the studio page Escape is the studio's (its side panel) or its page's.
  bool escapeGoesBack() const override { return _pageIndex == 0; }

  // ---- state ----
  int pageIndex() const { return _pageIndex; }
  bool studioCreated() const { return _studioCreated; }
  StudioSurface *studioSurface() const { return _studio; }
  QString webViewUrl() const { return _webViewUrl; }
  bool urlFetched() const { return _urlFetched; }
  QString googleLoginUrl() const { return _googleLoginUrl; }
  bool googleConnected() const { return _googleConnected; }
  bool googleChecked() const { return _googleChecked; }
  // The centre button acts (and looks amber) only with a Google sign-in, on the home page.
  bool centreButtonActive() const;
  // The letter the avatar shows while it has no photo.
  QString avatarInitial() const { return _initial; }

  // ---- actions ----
  // The start action: checks the session and shows the studio page (created once). Without the
  // studio's address it asks for it again (once at a time) and goes on if it arrives; the notice
  // shows while it cannot.
  QCoro::Task<> _openWebView();
  // Leaves the studio page; the studio keeps running behind the home page.
  void _backToHome();
  // Asks for the web app screen on the Google sign-in.
  void _openGoogleLoginWebView();
  // Reads the browser profile's cookies again (after the web app screen has closed, too).
  QCoro::Task<> _checkGoogleLoginStatus();

 signals:
  // The studio's address was asked for and answered (or not).
  void webViewUrlFetchEnded();
  void notificationsRequested();
  void accountDrawerRequested(const QString &name);
  // The web app screen on `url`; the Google status should be checked again once it has closed.
  void googleConnectRequested(const QString &url);
  // The studio's pictures kept from before a reload, by SHA-1, to be shown in the history.
  void keptPicturesShowRequested(const QList<QByteArray> &sha1s);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QWidget *_buildHeader();
  QWidget *_buildStudioCard();
  QWidget *_buildShowcase();
  QCoro::Task<> _fetchWebViewUrl();
  QCoro::Task<> _fetchGoogleLoginUrl();
  QCoro::Task<> _loadProfileSnapshot();
  QCoro::Task<> _loadAvatarPhoto(QString url);
  void _onLifecycle(AppLifecycle::State state);
  void _setPage(int index);
  void _refreshGoogleWidgets();
  void _onProfileChanged();

  QString _name;
  QPointer<Session> _session;
  int _pageIndex = 0;
  bool _studioCreated = false;
  QString _webViewUrl;
  bool _urlFetched = false;
  bool _fetchingUrl = false;
  bool _startWaiting = false;  // a press waits for the address it asked for
  QString _googleLoginUrl;
  bool _googleConnected = false;
  bool _googleChecked = false;

  QStackedWidget *_pages = nullptr;
  QWidget *_studioPage = nullptr;
  StudioSurface *_studio = nullptr;  // a child of the studio page, kept for the screen's life
  QWidget *_header = nullptr;
  QLabel *_greeting = nullptr;
  QLabel *_welcome = nullptr;
  QWidget *_avatar = nullptr;
  QWidget *_connectButton = nullptr;
  QWidget *_centre = nullptr;
  ShowcaseCardStack *_showcase = nullptr;
  AppBottomNav *_bottomNav = nullptr;
  QString _initial;
  QString _photoUrl;
  QPixmap _photo;
};
