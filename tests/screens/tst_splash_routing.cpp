// The splash screen's session routing, as a table over a scripted loopback service. The splash's
// waits are shortened by its timing setting: 300 ms stand for the 3 s and for each 5 s limit.

#include "account_test_support.h"
#include "app/app_entry.h"
#include "platform/qt_facilities.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "screens/home_screen.h"
#include "screens/sign_in_screen.h"
#include "screens/splash_screen.h"
#include "services/api_service.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "ui/screen_stack.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace accounttest;
using namespace std::chrono_literals;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

namespace {

// A function-local static, so captureConsole and the test share one list; init clears it before
// each row, so a row's checks see only its own messages.
QStringList &consoleLines() {
  static QStringList lines;
  return lines;
}

// The handler that was active before captureConsole, kept so that every message still reaches it;
// it stays null if there was none.
QtMessageHandler previousHandler = nullptr;

// Records only messages that begin with the splash's prefix, but passes every message on, recorded
// or not.
void captureConsole(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (message.startsWith(QLatin1String("SplashScreen - "))) consoleLines() << message;
  if (previousHandler) previousHandler(type, context, message);
}

// Rows that get their answers in time expect at least kWait to pass before the splash leaves the
// top of the stack.
constexpr int kWait = 300;   // stands for 3 s
// Rows in which both check-session and homescreen hang expect at least kWait + 2 * kLimit, here
// 300 + 600 = 900 ms, so the two limits run one after the other and not side by side.
constexpr int kLimit = 300;  // stands for each 5 s limit

}  // namespace

// One server serves the whole run: init resets its scripts and recorded requests before each test
// and row, and cleanup fails any test after which the server lists an unexpected request.
class SplashRoutingTest : public QObject {
  Q_OBJECT

  RecordingHttpServer _server;

  // "home:<name>", "signin:input" or "signin:username".
  static QString where(Screen *screen) {
    // A home screen gives its name, a sign-in screen gives its step, any other screen its
    // objectName, and a null screen gives "none".
    if (auto *home = qobject_cast<HomeScreen *>(screen)) return "home:" + home->name();
    if (auto *signIn = qobject_cast<SignInScreen *>(screen))
      return signIn->step() == SignInScreen::Step::username ? "signin:username" : "signin:input";
    return screen ? screen->objectName() : QStringLiteral("none");
  }

 private slots:
  void initTestCase() {
    // Every path scripted below starts with /api because the facilities are pointed at the
    // server's URL plus "/api".
    registerFacilities(_server.start() + "/api");
    // Installed once for the whole run; the returned handler is kept so that captureConsole can
    // pass messages on to it.
    previousHandler = qInstallMessageHandler(captureConsole);
    // Requests left hanging by a row are dropped by the client soon after the splash gave up on
    // them, so they do not hold the client's connections for the rows after it.
    ApiService::setDefaultTimeout(1500ms);
    // Set once before any test, so every splash built in this file uses the short wait and limits.
    SplashScreen::setTiming({std::chrono::milliseconds(kWait), std::chrono::milliseconds(kLimit),
                             std::chrono::milliseconds(kLimit)});
  }

  void init() {
    // Resets the stored state before each data row as well as each test, so tokens, records and
    // remembered logins never carry over between rows.
    resetStoredState();
    _server.clearScripts();
    _server.clearRequests();
    consoleLines().clear();
    // A home screen reached asks the service for its data; the answers do not matter here.
    scriptHomeScreen(_server);
  }

  void cleanup() {
    QVERIFY2(_server.unexpected().isEmpty(), qPrintable(_server.unexpected().join(", ")));
  }

  // Each row gives the stored state (token, cached, saved), the server's scripted answers
  // (session, home, login) and the expected outcome; an empty session, home or login means
  // routes() adds no script of its own for that path.
  void routes_data() {
    QTest::addColumn<bool>("token");
    QTest::addColumn<QByteArray>("cached");  // the stored user_data, empty for none
    QTest::addColumn<QString>("saved");      // "user/password" remembered, empty for none
    QTest::addColumn<QString>("session");    // check-session: "200", "401", "500", "hang"
    QTest::addColumn<QString>("home");       // homescreen: a name, "500" or "hang"
    QTest::addColumn<QString>("login");      // auto-login answer: a name, "401", or empty
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<bool>("tokenAfter");
    QTest::addColumn<QString>("cachedNameAfter");  // "-" for no record
    QTest::addColumn<QStringList>("lines");

    // The first row expects the logged record with its keys in a different order from this stored
    // text, so the splash logs the parsed record and not the stored string.
    const QByteArray meera = R"({"name":"Meera","email":null})";
    // A valid session takes its name from the homescreen answer, and that name replaces the cached
    // one.
    QTest::newRow("valid session")
        << true << meera << ""
        << "200"
        << "Asha"
        << ""
        << "home:Asha" << kWait << true << "Asha"
        << QStringList{"SplashScreen - Token: exists",
                       "SplashScreen - UserData: {\"email\":null,\"name\":\"Meera\"}",
                       "SplashScreen - Session check result: {success: true, invalidSession: "
                       "false, message: ok}"};
    // A name of only spaces ends on sign-in's username step, yet it is still cached as given.
    QTest::newRow("valid session, blank name")
        << true << QByteArray() << ""
        << "200"
        << "   "
        << ""
        << "signin:username" << kWait << true << "   " << QStringList{};
    // Both requests hang, so both limits run out and the cached name is used; the token is kept.
    QTest::newRow("service down, cached record")
        << true << meera << ""
        << "hang"
        << "hang"
        << ""
        << "home:Meera" << kWait + 2 * kLimit << true << "Meera"
        << QStringList{"SplashScreen - Session check timed out, using cached data",
                       "SplashScreen - Navigating to home: userName=Meera"};
    // With nothing cached and no answers, the splash goes to sign-in but still keeps the token.
    QTest::newRow("service down, no cached record")
        << true << QByteArray() << ""
        << "hang"
        << "hang"
        << ""
        << "signin:input" << kWait + 2 * kLimit << true << "-"
        << QStringList{"SplashScreen - UserData: null",
                       "SplashScreen - No cached user data and API unreachable, routing to login"};
    QTest::newRow("service down, cached blank name")
        << true << QByteArray(R"({"name":" "})") << ""
        << "hang"
        << "hang"
        << ""
        << "signin:username" << kWait + 2 * kLimit << true << " " << QStringList{};
    // A 401 clears both the token and the cached record.
    QTest::newRow("session ended (401)")
        << true << meera << ""
        << "401"
        << ""
        << ""
        << "signin:input" << kWait << false << "-"
        << QStringList{"SplashScreen - Session invalid (multiple login detected), clearing data"};
    // A 500 from check-session does not end the session: a working homescreen answer still leads
    // home.
    QTest::newRow("session check failed, refresh works")
        << true << QByteArray() << ""
        << "500"
        << "Asha"
        << ""
        << "home:Asha" << kWait << true << "Asha" << QStringList{};
    QTest::newRow("session valid, refresh fails, cached record")
        << true << meera << ""
        << "200"
        << "500"
        << ""
        << "home:Meera" << kWait << true << "Meera"
        << QStringList{"SplashScreen - Navigating to home: userName=Meera"};
    // Without a token the cached record is left untouched, and the last check lets only profile
    // requests through.
    QTest::newRow("no token") << false << meera << ""
                              << ""
                              << ""
                              << ""
                              << "signin:input" << kWait << false << "Meera"
                              << QStringList{"SplashScreen - Token: null"};
    // "ravi/" splits into a name and an empty password, so no password is written and no login is
    // tried.
    QTest::newRow("remembered, empty password")
        << false << QByteArray() << "ravi/"
        << ""
        << ""
        << ""
        << "signin:input" << kWait << false << "-" << QStringList{};
    // The login's token and name become the stored token and the cached record.
    QTest::newRow("remembered, login works")
        << false << QByteArray() << "ravi/secret-pw"
        << ""
        << ""
        << "Ravi"
        << "home:Ravi" << kWait << true << "Ravi"
        << QStringList{"SplashScreen - Attempting auto-login with saved credentials",
                       "SplashScreen - Auto-login successful for Ravi"};
    QTest::newRow("remembered, login refused")
        << false << QByteArray() << "ravi/secret-pw"
        << ""
        << ""
        << "401"
        << "signin:input" << kWait << false << "-"
        << QStringList{"SplashScreen - Attempting auto-login with saved credentials"};
  }

  void routes() {
    QFETCH(bool, token);
    QFETCH(QByteArray, cached);
    QFETCH(QString, saved);
    QFETCH(QString, session);
    QFETCH(QString, home);
    QFETCH(QString, login);
    QFETCH(QString, target);
    QFETCH(int, atLeastMs);
    QFETCH(bool, tokenAfter);
    QFETCH(QString, cachedNameAfter);
    QFETCH(QStringList, lines);

    if (token) storeToken("tok-splash");
    if (!cached.isEmpty()) Platform::preferences().setValue("user_data", QString::fromUtf8(cached));
    if (!saved.isEmpty()) {
      // saved must contain a '/', because parts[1] is read.
      const QStringList parts = saved.split('/');
      Platform::preferences().setValue("remember_me", true);
      Platform::preferences().setValue("saved_username", parts[0]);
      // An empty password leaves saved_password unwritten; the write is awaited so it is done
      // before the splash opens.
      if (!parts[1].isEmpty())
        QVERIFY(testsupport::awaitTask(Platform::secretStore().write("saved_password", parts[1]))
                    .value());
    }
    // Only these four values script check-session; any other value leaves it unscripted.
    if (session == "200")
      _server.on("GET", "/api/auth/check-session",
                 ScriptedReply::json(200, plainAnswer(true, "ok")));
    if (session == "401")
      _server.on("GET", "/api/auth/check-session", ScriptedReply::json(401, plainAnswer(false)));
    if (session == "500")
      _server.on("GET", "/api/auth/check-session", ScriptedReply::json(500, plainAnswer(false)));
    if (session == "hang") _server.on("GET", "/api/auth/check-session", ScriptedReply::hang());
    // "hang" holds the request open so the splash's limit runs out; an empty value leaves home to
    // init's scripting.
    if (home == "hang")
      _server.on("GET", "/api/homescreen", ScriptedReply::hang());
    else if (home == "500")
      _server.on("GET", "/api/homescreen", ScriptedReply::json(500, plainAnswer(false)));
    else if (!home.isEmpty())
      _server.on("GET", "/api/homescreen", ScriptedReply::json(200, homeAnswer(5, home)));
    if (login == "401")
      _server.on("POST", "/api/auth/login", ScriptedReply::json(401, plainAnswer(false)));
    else if (!login.isEmpty())
      _server.on("POST", "/api/auth/login",
                 ScriptedReply::json(200, loginAnswer("tok-auto", 6, login)));

    QElapsedTimer clock;
    // Started before the splash is built, so the elapsed time covers the whole wait.
    clock.start();
    std::unique_ptr<ScreenStack> stack(openStack(new SplashScreen));
    // 5000 ms leaves room above the slowest row's 900 ms minimum.
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<SplashScreen *>(stack->top()), 5000);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(where(stack->top()), target);
    // A depth of one shows the target replaced the splash instead of being pushed over it.
    QCOMPARE(stack->depth(), 1);
    // Never before the full wait (and the limits that ran out), however fast the answers were.
    QVERIFY2(elapsed >= atLeastMs, qPrintable(QString::number(elapsed)));

    QCOMPARE(tokenStored(), tokenAfter);
    // A row marked "-" expects no record and prints the record found if one is there.
    const auto record = ApiService::getUserData();
    if (cachedNameAfter == "-")
      QVERIFY2(!record, qPrintable(QJsonDocument(record.value_or(QJsonObject{})).toJson()));
    else
      QCOMPARE(record.value_or(QJsonObject{}).value("name").toString(), cachedNameAfter);

    // Extra captured lines are allowed; each expected line only has to be among them.
    for (const QString &line : lines)
      QVERIFY2(consoleLines().contains(line), qPrintable(consoleLines().join('\n')));
    // The "tok-" prefix covers both tok-splash and tok-auto, so no captured line may show a token
    // or the saved password.
    for (const QString &line : consoleLines()) {
      QVERIFY2(!line.contains("tok-"), qPrintable(line));
      QVERIFY2(!line.contains("secret-pw"), qPrintable(line));
    }
    // No login without both remembered values.
    if (login.isEmpty())
      for (const auto &r : _server.requests()) QVERIFY(r.path != "/api/auth/login");
    // With neither a token nor a login, every recorded request must be a profile request; a row
    // with no requests at all also passes.
    if (!token && login.isEmpty())
      for (const auto &r : _server.requests())
        QCOMPARE(r.path, QStringLiteral("/api/auth/profile"));
  }

  // The splash is replaced right away; after kWait + 200 = 500 ms the other screen is still the
  // only one and the server has recorded no request.
  void removedSplashDoesNotRoute() {
    storeToken("tok-splash");
    _server.on("GET", "/api/auth/check-session", ScriptedReply::json(200, plainAnswer(true)));
    std::unique_ptr<ScreenStack> stack(openStack(new SplashScreen));
    auto *other = new Screen;
    other->setObjectName("other");
    stack->replaceAll(other, ScreenTransition::none());
    QTest::qWait(kWait + 200);
    QCOMPARE(stack->top(), other);
    QCOMPARE(stack->depth(), 1);
    QCOMPARE(_server.requests().size(), 0);
  }

  void theAppStartsOnTheSplash() {
    // The module's real start inside a host window: the splash is the first screen, and without
    // a session it hands over to sign-in.
    QWidget window;
    // No token is stored (init reset it), so the real start is expected to end on sign-in's input
    // step.
    registerQtFacilities(&window);
    ApiService::setBaseUrl(_server.baseUrl() + "/api");
    bool started = false;
    // main() resolves through then, and the flag lets QTRY_VERIFY wait for it.
    app::main().then([&started] { started = true; });
    QTRY_VERIFY(started);
    auto *stack = window.findChild<ScreenStack *>();
    QVERIFY(stack);
    // Checked just after the start resolves, before the splash's wait has run out.
    QVERIFY(qobject_cast<SplashScreen *>(stack->top()));
    QTRY_VERIFY(qobject_cast<SignInScreen *>(stack->top()));
    QCOMPARE(where(stack->top()), QStringLiteral("signin:input"));
    // Clears the root view before the local window goes out of scope at the end of this test.
    Platform::registerRootView(nullptr);
  }

  void versionText() {
    SplashScreen splash;
    // Compares against a fixed string, so it must change whenever the app's version or build
    // number changes.
    QCOMPARE(splash.versionText(), QStringLiteral("v1.0.10 (11)"));
  }
};

VEXAL_TEST_MAIN(SplashRoutingTest)
#include "tst_splash_routing.moc"
