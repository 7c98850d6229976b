// The app flow against the local stand-in: what the bottom bar's entries lead to, and the end of a
// session. Whatever is open when the stand-in ends the session (the same number signs in on another
// device), the flow takes it away, asks with the one "Session Expired" dialog and then leaves the
// sign-in screen alone in the window; nothing of the old screens asks the service anything after.

#include "account_test_support.h"
#include "app/app_flow.h"
#include "devstack_process.h"
#include "platform/platform.h"
#include "platform/qt_app_lifecycle.h"
#include "screens/account/account_drawer.h"
#include "screens/account/delete_account_screen.h"
#include "screens/account/my_profile_screen.h"
#include "screens/home_screen.h"
#include "screens/in_app_web_view_screen.h"
#include "screens/library/history_screen.h"
#include "screens/library/library_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/session_expired_dialog.h"
#include "screens/sign_in_screen.h"
#include "screens/widgets/confirm_dialog.h"
#include "services/picture_history.h"
#include "studio/config/studio_hosts.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "ui/modal_layer.h"
#include "ui/modal_route.h"
#include "ui/screen_stack.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace accounttest;
using namespace std::chrono_literals;

namespace {

constexpr auto kCheckEvery = 300ms;

// Anywhere in the window: on the screens and on what is open above them.
QWidget *inWindow(ScreenStack *stack, const char *name) {
  return stack->window()->findChild<QWidget *>(QLatin1String(name));
}

int openLayers(ScreenStack *stack) {
  int n = 0;
  for (QObject *o : stack->window()->children())
    if (auto *layer = qobject_cast<ModalLayer *>(o); layer && !layer->isClosing()) ++n;
  return n;
}

QString nameOf(Screen *screen) {
  if (qobject_cast<HomeScreen *>(screen)) return QStringLiteral("home");
  if (qobject_cast<LibraryScreen *>(screen)) return QStringLiteral("library");
  if (qobject_cast<HistoryScreen *>(screen)) return QStringLiteral("history");
  if (qobject_cast<NotificationsScreen *>(screen)) return QStringLiteral("notifications");
  if (qobject_cast<MyProfileScreen *>(screen)) return QStringLiteral("profile");
  if (qobject_cast<DeleteAccountScreen *>(screen)) return QStringLiteral("deletion");
  if (qobject_cast<InAppWebViewScreen *>(screen)) return QStringLiteral("web app");
  return screen ? screen->metaObject()->className() : QString();
}

}  // namespace

class AppFlowTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;
  int _seed = 0;

  // A new user of the stand-in, signed in here; answers the number.
  QString signInNewUser() {
    const QString mobile = QStringLiteral("97%1").arg(12300000 + ++_seed);
    const QString token = _devstack.signIn(mobile);
    if (token.isEmpty()) return {};
    storeToken(token);
    return mobile;
  }

  int serviceRequestsSince(int mark) {
    const QStringList lines = _devstack.lines();
    int n = 0;
    for (int i = mark; i < lines.size(); ++i) n += lines[i].contains(QLatin1String(" /api/"));
    return n;
  }

 private slots:
  void initTestCase() {
    QVERIFY(_devstack.start({"--code-resend-wait-ms", "1"}));
    registerFacilities(_devstack.baseUrl() + "/api");
    Platform::registerLifecycle(std::make_unique<QtAppLifecycle>());
    StudioHosts::setForTesting(_devstack.studioHosts());
    HomeScreen::setTiming({1h});
    wakeCookieStore();
  }

  void cleanupTestCase() { QCOMPARE(_devstack.stop(), 0); }

  void init() { resetStoredState(); }

  void bottomBar_data() {
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<QStringList>("screens");
    QTest::newRow("Library, then Alerts above it")
        << QStringList{"Library", "Alerts"} << QStringList{"home", "library", "notifications"};
    QTest::newRow("Home closes down to the home screen")
        << QStringList{"Library", "Alerts", "Home"} << QStringList{"home"};
    QTest::newRow("the bell, then Library above it")
        << QStringList{"bellTile", "Library"} << QStringList{"home", "notifications", "library"};
    QTest::newRow("the tab on show does nothing")
        << QStringList{"Library", "Library"} << QStringList{"home", "library"};
  }

  void bottomBar() {
    QFETCH(QStringList, taps);
    QFETCH(QStringList, screens);
    QVERIFY(!signInNewUser().isEmpty());
    std::unique_ptr<ScreenStack> stack(openHome(QStringLiteral("Meera")));
    for (const QString &tap : taps) {
      QTRY_VERIFY(!stack->isAnimating());
      click(stack->top()->findChild<QWidget *>(tap));
    }
    QTRY_VERIFY(!stack->isAnimating());
    QStringList shown;  // from the bottom up
    for (Screen *screen : stack->screens()) shown << nameOf(screen);
    QCOMPARE(shown, screens);
  }

  // With a history in the application, the library's History key opens it above the library,
  // and so does the studio's notice of kept pictures (limited to those); the back key closes it.
  void historyOpensFromTheLibraryAndTheStudio() {
    QTemporaryDir data;
    HistoryStore store(data.filePath("history.sqlite"));
    QVERIFY(*testsupport::awaitTask(store.open()));
    PictureHistory history(store);
    QVERIFY(!signInNewUser().isEmpty());
    std::unique_ptr<ScreenStack> stack(openHome(QStringLiteral("Meera")));
    const auto shown = [&] {
      QStringList names;
      for (Screen *screen : stack->screens()) names << nameOf(screen);
      return names;
    };
    for (const char *tap : {"Library", "libraryHistory"}) {
      QTRY_VERIFY(!stack->isAnimating());
      click(stack->top()->findChild<QWidget *>(tap));
    }
    QTRY_VERIFY(!stack->isAnimating());
    QCOMPARE(shown(), QStringList({"home", "library", "history"}));
    click(stack->top()->findChild<QWidget *>("historyBack"));
    QTRY_VERIFY(!stack->isAnimating());
    QCOMPARE(shown(), QStringList({"home", "library"}));
    auto *home = qobject_cast<HomeScreen *>(stack->screens().first());
    emit home->keptPicturesShowRequested({QByteArray(20, 'k')});
    QTRY_VERIFY(!stack->isAnimating());
    QCOMPARE(shown(), QStringList({"home", "library", "history"}));
    QCOMPARE(stack->top()->findChild<QLabel *>("historyTitle")->text(),
             QStringLiteral("Kept pictures"));
  }

  // Each row leaves something open above the home screen when the session ends.
  void sessionEndedElsewhereLeavesSignInAlone_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("above");  // the screen on top before the session ends
    QTest::newRow("account drawer") << "drawer"
                                    << "home";
    QTest::newRow("profile screen with its photo sheet") << "photo sheet"
                                                         << "profile";
    QTest::newRow("account deletion asking its last question") << "delete dialog"
                                                               << "deletion";
    QTest::newRow("notifications screen") << "notifications"
                                          << "notifications";
    QTest::newRow("web app screen") << "web app"
                                    << "web app";
  }

  void sessionEndedElsewhereLeavesSignInAlone() {
    QFETCH(QString, open);
    QFETCH(QString, above);
    const QString mobile = signInNewUser();
    QVERIFY(!mobile.isEmpty());
    std::unique_ptr<ScreenStack> stack(
        openHome(QStringLiteral("Meera"), QSize(1280, 800), {kCheckEvery}));
    AppFlow *flow = flowOf(stack.get());

    if (open == u"notifications") {
      click(inWindow(stack.get(), "bellTile"));
    } else if (open == u"web app") {
      flow->push(new InAppWebViewScreen(_devstack.origin("myaccount.localhost") + "/", true, true));
    } else {
      click(inWindow(stack.get(), "avatarTile"));
      QTRY_VERIFY(stack->window()->findChild<AccountDrawer *>());
      if (open == u"photo sheet") {
        click(inWindow(stack.get(), "drawerProfile"));
        QTRY_VERIFY(qobject_cast<MyProfileScreen *>(stack->top()));
        QTRY_VERIFY(!stack->isAnimating());
        click(stack->top()->findChild<QWidget *>("profileCameraBadge"));
        QTRY_VERIFY(inWindow(stack.get(), "photoSourceSheet"));
      } else if (open == u"delete dialog") {
        click(inWindow(stack.get(), "drawerDelete"));
        QTRY_VERIFY(qobject_cast<DeleteAccountScreen *>(stack->top()));
        QTRY_VERIFY(!stack->isAnimating());
        QTest::keyClicks(stack->top()->findChild<QWidget *>("deleteConfirmation"), "DELETE");
        click(stack->top()->findChild<QWidget *>("deleteButton"));
        QTRY_VERIFY(stack->window()->findChild<ConfirmDialog *>());
      }
    }
    QTRY_COMPARE(nameOf(stack->top()), above);
    const bool overlayOpen = open != u"notifications" && open != u"web app";
    QCOMPARE(openLayers(stack.get()), overlayOpen ? 1 : 0);

    // The same number signs in on another device; the next check learns that this session ended.
    QVERIFY(!_devstack.signIn(mobile).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          auto *route = qobject_cast<ModalRoute *>(ModalLayer::topmost(stack->window()));
          return route && qobject_cast<SessionExpiredDialog *>(route->content());
        }(),
        5000);
    // Only the dialog: what was open for the ended session is gone from above it.
    QTRY_COMPARE(openLayers(stack.get()), 1);
    QVERIFY(!flow->session().isWatching());

    click(inWindow(stack.get(), "sessionExpiredOk"));
    QTRY_VERIFY(qobject_cast<SignInScreen *>(stack->top()));
    QTRY_VERIFY(!stack->isAnimating());
    QCOMPARE(stack->depth(), 1);
    QCOMPARE(static_cast<SignInScreen *>(stack->top())->step(), SignInScreen::Step::input);
    QTRY_COMPARE(openLayers(stack.get()), 0);
    QVERIFY(!tokenStored());

    // Nothing of the old screens is left to ask the service anything.
    const int mark = _devstack.lineCount();
    QTest::qWait(4 * kCheckEvery.count());
    QCOMPARE(serviceRequestsSince(mark), 0);
  }
};

VEXAL_TEST_MAIN(AppFlowTest)
#include "tst_app_flow.moc"
