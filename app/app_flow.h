#pragma once

#include "services/session.h"
#include "ui/screen_transition.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class AccountDrawer;
class AppBottomNav;
class DeleteAccountScreen;
class HomeScreen;
class InAppWebViewScreen;
class Screen;
class ScreenStack;
class SignInScreen;
class SplashScreen;
enum class AppNavTab;

// What shows in the window, and what follows what. The flow owns the screens on the stack and every
// overlay above them: screens announce their outcomes and never open one another; the flow answers
// with the next screen. It also owns the signed-in session, so that any sign-out (the user's, an
// expired session, a deleted account) closes everything that was open and leaves the sign-in
// screen alone in the window.
class AppFlow : public QObject {
  Q_OBJECT
 public:
  explicit AppFlow(ScreenStack &stack, Session::Timing sessionTiming = {});
  ~AppFlow() override;

  // The product's start: the splash screen finds where the user goes.
  void start();
  // Starts with `first` instead, as the only screen (the flow takes it).
  void start(Screen *first);

  Session &session() { return _session; }

  // Replaces every screen with the home screen opened with `name`.
  HomeScreen *showHome(const QString &name,
                       const ScreenTransition &transition = ScreenTransition::none());
  // Puts `screen` on top of the others (the flow takes it).
  void push(Screen *screen, const ScreenTransition &transition = ScreenTransition::platformPage());
  // The account drawer of the user called `name`, opened from the right-hand edge.
  AccountDrawer *openAccountDrawer(const QString &name);

 private:
  void _adopt(Screen *screen);
  void _wireSplash(SplashScreen *splash);
  void _wireSignIn(SignInScreen *signIn);
  void _wireHome(HomeScreen *home);
  void _wireDeleteAccount(DeleteAccountScreen *screen);
  void _wireBottomNav(AppBottomNav *nav);

  // `screen`, wired to what it announces.
  template <typename S>
  S *_adopted(S *screen);
  void _openTab(AppNavTab tab);
  // The picture history (only the pictures of `only`, when given); nothing without a history.
  void _openHistory(std::optional<QList<QByteArray>> only = std::nullopt);
  QCoro::Task<> _sendToPhone(QPointer<Screen> from, QStringList paths);
  QCoro::Task<> _connectGoogle(QPointer<HomeScreen> home, QString url);
  QCoro::Task<> _onSessionExpired(QString message);
  void _onSignedOut(SignOutReason reason);

  ScreenStack &_stack;
  Session _session;
};
