// The main road end to end against vexal_devstack: a new number signs in with the code the
// stand-in prints, reaches the home screen, starts the studio on the demo page (signing in to the
// stand-in Google on the way), sees it ready, goes home (now with a Google sign-in), starts again
// and finds the same page with its state; then a second sign-in of the same user elsewhere ends
// the session and the home screen signs out with the dialog. With $VEXAL_RENDER_DIR set, the
// screens along the road are saved there.

#include "account_test_support.h"
#include "devstack_process.h"
#include "devstack_sign_in.h"
#include "platform/platform.h"
#include "platform/qt_app_lifecycle.h"
#include "platform/qt_known_folders.h"
#include "platform/web/web_view_handle.h"
#include "screens/home_screen.h"
#include "screens/session_expired_dialog.h"
#include "screens/sign_in_screen.h"
#include "screens/splash_screen.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_hosts.h"
#include "studio/sidebar/send_to_phone_button.h"
#include "studio/surface/studio_surface.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "ui/modal_route.h"
#include "ui/screen_stack.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QTest>

using namespace accounttest;
using namespace std::chrono_literals;

class HomeDevstackTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;

  int linesSince(int mark, const char *needle) {
    const QStringList lines = _devstack.lines();
    int n = 0;
    for (int i = mark; i < lines.size(); ++i) n += lines[i].contains(QLatin1String(needle));
    return n;
  }

  static QVariant evaluate(StudioController *c, const QString &script) {
    return testsupport::awaitTask(c->mainView()->evaluate(script))
        .value_or(web::ScriptResult{})
        .value;
  }

  // Under an X server the whole screen is taken, as a person would see it (the browser engine's
  // pictures included); offscreen, the widgets' own rendering.
  static void render(ScreenStack *stack, const QString &name) {
    const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
    if (dir.isEmpty()) return;
    QTest::qWait(300);
    const QPixmap shot =
        QGuiApplication::platformName() == u"xcb" ? stack->screen()->grabWindow(0) : stack->grab();
    QVERIFY(shot.save(dir + "/" + name + ".png"));
  }

 private slots:
  void initTestCase() {
    // A second code for the same number may follow the first at once.
    QVERIFY(_devstack.start({"--code-resend-wait-ms", "1"}));
    registerFacilities(_devstack.baseUrl() + "/api");
    Platform::registerLifecycle(std::make_unique<QtAppLifecycle>());
    // The phone link joins rooms on this stand-in's relay; files from the phone would arrive in
    // the downloads folder.
    qputenv("VEXAL_RELAY", _devstack.baseUrl().toUtf8());
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
    StudioHosts::setForTesting(_devstack.studioHosts());
    qputenv("VEXAL_DATA_DIR", (testsupport::homeDir() + "/studio-data").toUtf8());
    SplashScreen::setTiming({300ms, 5000ms, 5000ms});
  }

  void cleanupTestCase() { QCOMPARE(_devstack.stop(), 0); }

  void signInStartStudioComeBackAndGetSignedOut() {
    resetStoredState();
    const QString mobile = QStringLiteral("9822211100");

    // The session is checked every second here instead of every minute.
    std::unique_ptr<ScreenStack> stack(openStack(new SplashScreen, QSize(1440, 900), {1000ms}));
    stack->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SignInScreen *>(stack->top()), 5000);
    auto *signIn = static_cast<SignInScreen *>(stack->top());
    enterNumberAndPrintedCode(stack.get(), _devstack, mobile);
    if (QTest::currentTestFailed()) return;
    QTRY_COMPARE_WITH_TIMEOUT(signIn->step(), SignInScreen::Step::username, 5000);
    QTest::keyClicks(find<QLineEdit>(stack->top(), "usernameField"), "Meera");
    QTest::mouseClick(find<QAbstractButton>(stack->top(), "continueButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeScreen *>(stack->top()), 10000);
    auto *home = static_cast<HomeScreen *>(stack->top());
    QTRY_VERIFY_WITH_TIMEOUT(home->urlFetched() && home->googleChecked(), 10000);
    QCOMPARE(home->webViewUrl(),
             QStringLiteral("http://gemini.localhost:%1/share/vexal-demo?skid=demo")
                 .arg(_devstack.port()));
    // No Google sign-in yet: the connect button shows and the centre button waits.
    QVERIFY(find(stack->top(), "connectGoogleButton")->isVisible());
    QVERIFY(!home->centreButtonActive());
    render(stack.get(), "home-road-signed-in");

    // Start: the demo page asks for Google; the stand-in signs in and the page reports ready.
    click(find(stack->top(), "startStudioButton"));
    QTRY_COMPARE_WITH_TIMEOUT(home->pageIndex(), 1, 10000);
    StudioSurface *studio = home->studioSurface();
    StudioController *c = studio->controller();
    QTRY_VERIFY_WITH_TIMEOUT(c->signInRedirected() && c->mainView() && !c->splashVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(c, "!!document.getElementById('identifierId')").toBool(),
                             10000);
    evaluate(c,
             "document.getElementById('identifierId').value = 'meera@example.com', "
             "document.getElementById('signin-form').submit(), true");
    QTRY_VERIFY_WITH_TIMEOUT(!c->signInRedirected() && c->mainOnGemini() && !c->splashVisible(),
                             30000);
    render(stack.get(), "home-road-studio-ready");
    QVERIFY(evaluate(c, "window.__homeRoad = 'kept', true").toBool());
    QPointer<web::WebViewHandle> view = c->mainView();

    // Home through the bottom bar: the studio runs on behind; the Google sign-in now counts.
    click(find(stack->top(), "Home"));
    QCOMPARE(home->pageIndex(), 0);
    QVERIFY(!c->active());
    QTRY_VERIFY_WITH_TIMEOUT(home->googleConnected(), 10000);
    QVERIFY(!find(stack->top(), "connectGoogleButton")->isVisible());
    QVERIFY(home->centreButtonActive());
    render(stack.get(), "home-road-back-home");

    // The centre button shows the same page again, its state kept.
    click(find(stack->top(), "centreButton"));
    QTRY_COMPARE_WITH_TIMEOUT(home->pageIndex(), 1, 10000);
    QCOMPARE(home->studioSurface(), studio);
    QCOMPARE(c->mainView(), view.data());
    QVERIFY(c->active());
    QVERIFY(!c->splashVisible());
    QCOMPARE(evaluate(c, "window.__homeRoad").toString(), QStringLiteral("kept"));

    // Send to phone: the dialog opens and its phone link joins a room on the relay.
    const int relayMark = _devstack.lineCount();
    QWidget *sendButton = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sendButton = stack->top()->findChild<SendToPhoneButton *>()), 30000);
    click(sendButton);
    QTRY_VERIFY_WITH_TIMEOUT(stack->findChild<QWidget *>("SendToPhoneDialog"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(linesSince(relayMark, "pc joined"), 1, 10000);

    // The same user signs in elsewhere: the next session check ends this session, and nothing
    // opened for it stays above the dialog that says so.
    QVERIFY(!_devstack.signIn(mobile).isEmpty());
    SessionExpiredDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = ModalRoute::topmost(stack.get())
                                           ? qobject_cast<SessionExpiredDialog *>(
                                                 ModalRoute::topmost(stack.get())->content())
                                           : nullptr),
                             10000);
    QCOMPARE(dialog->message(),
             QStringLiteral("Session expired. You have been logged in from another device."));
    render(stack.get(), "home-road-session-expired");
    click(dialog->findChild<QWidget *>("sessionExpiredOk"));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SignInScreen *>(stack->top()), 5000);
    QCOMPARE(static_cast<SignInScreen *>(stack->top())->step(), SignInScreen::Step::input);
    QCOMPARE(stack->depth(), 1);
    QVERIFY(!tokenStored());
    // The studio went with the home screen, the phone link with its dialog.
    QTRY_VERIFY(stack->findChildren<StudioSurface *>().isEmpty());
    QVERIFY(!stack->findChild<QWidget *>("SendToPhoneDialog"));
    QTRY_COMPARE(linesSince(relayMark, "pc left"), 1);
  }
};

VEXAL_TEST_MAIN(HomeDevstackTest)
#include "tst_home_devstack.moc"
