/*
 * Routes between the screens of one ScreenStack. Every screen that enters the stack goes through
 * _adopt, which picks the screen's concrete class with qobject_cast and connects what it
 * announces, plus every AppBottomNav inside it, to handlers that push, replace or pop screens. The
 * flow owns the Session: its expired signal opens a dialog the user must answer, and its signedOut
 * signal withdraws all modal overlays and leaves a fresh sign-in screen alone on the stack.
 * Coroutine handlers hold QPointers and stop after an await once the flow or the screen they need
 * has been destroyed.
 */
#include "app/app_flow.h"

#include "platform/ui_activity.h"
#include "screens/library/history_screen.h"
#include "screens/account/account_drawer.h"
#include "screens/account/delete_account_screen.h"
#include "screens/account/my_profile_screen.h"
#include "screens/home_screen.h"
#include "screens/in_app_web_view_screen.h"
#include "screens/library/library_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/session_expired_dialog.h"
#include "screens/sign_in_screen.h"
#include "screens/splash_screen.h"
#include "screens/widgets/app_bottom_nav.h"
#include "services/api_service.h"
#include "services/picture_history.h"
#include "studio/phone/send_to_phone.h"
#include "ui/curves.h"
#include "ui/modal_route.h"
#include "ui/screen_stack.h"

// Parented to the stack, so the flow is deleted with it and the stack reference stays valid for
// the flow's whole life.
AppFlow::AppFlow(ScreenStack &stack, Session::Timing sessionTiming)
    : QObject(&stack), _stack(stack), _session(sessionTiming) {
  connect(&_session, &Session::expired, this,
          [this](const QString &message) { _onSessionExpired(message); });
  connect(&_session, &Session::signedOut, this, &AppFlow::_onSignedOut);
  // Each change of the top screen reports the screen's class name to UiActivity; an empty stack
  // reports an empty string.
  connect(&stack, &ScreenStack::topChanged, this, [](Screen *top) {
    UiActivity::setScreen(top ? QString::fromLatin1(top->metaObject()->className()) : QString());
  });
}

AppFlow::~AppFlow() = default;

void AppFlow::start() { start(new SplashScreen); }

// Wires `screen` and returns it with its own type, so a new screen can be created, wired and
// handed to the stack in one expression.
template <typename S>
S *AppFlow::_adopted(S *screen) {
  _adopt(screen);
  return screen;
}

// Wiring comes before the push so nothing `first` announces is missed. An empty stack gets a push;
// otherwise every screen on it is replaced.
void AppFlow::start(Screen *first) {
  _adopt(first);
  if (_stack.depth() == 0)
    _stack.push(first, ScreenTransition::none());
  else
    _stack.replaceAll(first, ScreenTransition::none());
}

HomeScreen *AppFlow::showHome(const QString &name, const ScreenTransition &transition) {
  HomeScreen *home = _adopted(new HomeScreen(name, _session));
  _stack.replaceAll(home, transition);
  return home;
}

// --- what each screen announces ---------------------------------------------------------------

void AppFlow::_adopt(Screen *screen) {
  // The chain stops at the first class that matches. A screen of none of these classes still has
  // its bottom bars wired below.
  if (auto *splash = qobject_cast<SplashScreen *>(screen))
    _wireSplash(splash);
  else if (auto *signIn = qobject_cast<SignInScreen *>(screen))
    _wireSignIn(signIn);
  else if (auto *home = qobject_cast<HomeScreen *>(screen))
    _wireHome(home);
  else if (auto *deletion = qobject_cast<DeleteAccountScreen *>(screen))
    _wireDeleteAccount(deletion);
  else if (auto *webApp = qobject_cast<InAppWebViewScreen *>(screen))
    connect(webApp, &InAppWebViewScreen::backToHomeRequested, this, [this, webApp] {
      // Pops only while the web view is the top screen, so a late or repeated request cannot pop a
      // different screen.
      if (_stack.top() == webApp) _stack.pop();
    });
  else if (auto *library = qobject_cast<LibraryScreen *>(screen))
    connect(library, &LibraryScreen::historyRequested, this, [this] { _openHistory(); });
  else if (auto *history = qobject_cast<HistoryScreen *>(screen))
    connect(history, &HistoryScreen::sendToPhoneRequested, this,
            [this, history](const QStringList &paths) { _sendToPhone(history, paths); });
  // The bottom bar appears on several screens and always means the same.
  for (AppBottomNav *nav : screen->findChildren<AppBottomNav *>()) _wireBottomNav(nav);
}

void AppFlow::_wireSplash(SplashScreen *splash) {
  // Only the splash is replaced, with a 300 ms fade; anything below it on the stack stays.
  connect(splash, &SplashScreen::homeChosen, this, [this](const QString &name) {
    _stack.replaceTop(_adopted(new HomeScreen(name, _session)),
                      ScreenTransition::fade(300, curves::easeInOut()));
  });
  // Starting at the username step slides in like a page; otherwise the sign-in screen fades in, as
  // the home screen does.
  connect(splash, &SplashScreen::signInChosen, this, [this](bool startAtUsername) {
    _stack.replaceTop(_adopted(new SignInScreen(startAtUsername)),
                      startAtUsername ? ScreenTransition::platformPage()
                                      : ScreenTransition::fade(300, curves::easeInOut()));
  });
}

void AppFlow::_wireSignIn(SignInScreen *signIn) {
  // showHome replaces the whole stack, so nothing from before sign-in stays reachable by going
  // back.
  connect(signIn, &SignInScreen::signedIn, this,
          [this](const QString &name) { showHome(name, ScreenTransition::fade(400)); });
  // A new splash replaces everything and is wired again, so its homeChosen and signInChosen are
  // handled as at start.
  connect(signIn, &SignInScreen::restartRequested, this, [this] {
    _stack.replaceAll(_adopted(new SplashScreen), ScreenTransition::platformPage());
  });
}

void AppFlow::_wireHome(HomeScreen *home) {
  connect(home, &HomeScreen::notificationsRequested, this,
          [this] { push(new NotificationsScreen); });
  connect(home, &HomeScreen::accountDrawerRequested, this,
          [this](const QString &name) { openAccountDrawer(name); });
  // The home screen is passed on so _connectGoogle can check its Google status again once the web
  // view is gone.
  connect(home, &HomeScreen::googleConnectRequested, this,
          [this, home](const QString &url) { _connectGoogle(home, url); });
  connect(home, &HomeScreen::keptPicturesShowRequested, this,
          [this](const QList<QByteArray> &sha1s) { _openHistory(sha1s); });
}

void AppFlow::_wireDeleteAccount(DeleteAccountScreen *screen) {
  // The screen only ends the session here; the screens change only when Session emits signedOut,
  // which _onSignedOut handles.
  connect(screen, &DeleteAccountScreen::accountDeleted, this,
          [this] { _session.end(SignOutReason::accountDeleted); });
}

void AppFlow::_wireBottomNav(AppBottomNav *nav) {
  connect(nav, &AppBottomNav::tabRequested, this, &AppFlow::_openTab);
}

// --- what opens ---------------------------------------------------------------------------------

void AppFlow::push(Screen *screen, const ScreenTransition &transition) {
  // Wired before the push, so signals the screen sends while it enters the stack reach their
  // handlers.
  _adopt(screen);
  _stack.push(screen, transition);
}

void AppFlow::_openTab(AppNavTab tab) {
  switch (tab) {
    case AppNavTab::home:
      // Home pops back to the first screen on the stack instead of pushing a new one.
      _stack.popUntilFirst();
      break;
    case AppNavTab::library:
      push(new LibraryScreen);
      break;
    case AppNavTab::alerts:
      push(new NotificationsScreen);
      break;
    case AppNavTab::none:
      break;
  }
}

// When PictureHistory::current() is null, the request opens nothing and shows no message.
void AppFlow::_openHistory(std::optional<QList<QByteArray>> only) {
  if (PictureHistory *history = PictureHistory::current())
    push(new HistoryScreen(history->store(), std::move(only)));
}

// Returns at once if the history screen was destroyed before this ran; the service token is
// fetched through ApiService::getToken, which is passed in as a function.
QCoro::Task<> AppFlow::_sendToPhone(QPointer<Screen> from, QStringList paths) {
  if (!from) co_return;
  QCoro::Task<> sending = openSendToPhoneWith(from, std::move(paths), &ApiService::getToken);
  co_await sending;
}

// The drawer opens as a modal over the stack. Its profile and delete-account requests push full
// screens, and its sign-out goes to the session.
AccountDrawer *AppFlow::openAccountDrawer(const QString &name) {
  auto *drawer = new AccountDrawer(name);
  connect(drawer, &AccountDrawer::profileRequested, this, [this] { push(new MyProfileScreen); });
  connect(drawer, &AccountDrawer::deleteAccountRequested, this,
          [this] { push(new DeleteAccountScreen); });
  connect(drawer, &AccountDrawer::signOutRequested, this, [this] { _session.signOut(); });
  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::drawer;
  ModalRoute::open(&_stack, drawer, options);
  return drawer;
}

QCoro::Task<> AppFlow::_connectGoogle(QPointer<HomeScreen> home, QString url) {
  // The flow and the home screen can both be destroyed while the web view is open, so both are
  // checked after the await before the home screen is used.
  QPointer<AppFlow> self(this);
  co_await _stack.pushAndWait(_adopted(new InAppWebViewScreen(url, true, true)));
  // The user may have signed in to Google there.
  if (!self || !home) co_return;
  co_await home->_checkGoogleLoginStatus();
}

// --- the end of a session ---------------------------------------------------------------------

QCoro::Task<> AppFlow::_onSessionExpired(QString message) {
  // Guards the code after the dialog's await, since the flow can be destroyed while the dialog is
  // open.
  QPointer<AppFlow> self(this);
  // Nothing opened for the ended session stays above the dialog (a drawer could still open the
  // profile, a phone link would keep serving files).
  ModalLayer::withdrawAll(_stack.window());
  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::dialog;
  // Tapping the barrier cannot close the dialog, so the user has to answer it.
  options.barrierDismissible = false;
  const QVariant answer =
      co_await ModalRoute::open(&_stack, new SessionExpiredDialog(message), options);
  // A dialog taken away by another sign-out answers nothing.
  if (!self || !answer.toBool()) co_return;
  co_await _session.end(SignOutReason::expired);
}

void AppFlow::_onSignedOut(SignOutReason reason) {
  // Withdrawn first so no drawer or dialog of the old session stays above the new sign-in screen.
  ModalLayer::withdrawAll(_stack.window());
  // The user's own sign-out fades over 300 ms; an expired session or a deleted account fades over
  // 250 ms.
  const int fadeMs = reason == SignOutReason::user ? 300 : 250;
  // `false` is the value the splash passes when sign-in does not start at the username step.
  _stack.replaceAll(_adopted(new SignInScreen(false)),
                    ScreenTransition::fade(fadeMs, curves::easeInOut()));
}
