// The home screen against a scripted local service: the header (greeting by hour, welcome line,
// avatar initial and photo, bell), the start action and the kept studio page, the session checks
// and the forced sign-out, the Google status from the shared browser profile's cookies, the centre
// button and the system back request on each page, and the keys on the studio page.

#include "account_test_support.h"
#include "app/app_flow.h"
#include "models/profile_state.h"
#include "platform/platform.h"
#include "platform/qt_app_lifecycle.h"
#include "platform/web/browser_profile.h"
#include "screens/home_screen.h"
#include "screens/in_app_web_view_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/session_expired_dialog.h"
#include "screens/sign_in_screen.h"
#include "services/api_service.h"
#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_dialogs.h"
#include "studio/config/studio_hosts.h"
#include "studio/surface/studio_surface.h"
#include "studio/web/auth_popup.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_images.h"
#include "ui/floating_notice.h"
#include "ui/modal_route.h"
#include "ui/screen_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

using namespace accounttest;
using namespace std::chrono_literals;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

Q_DECLARE_METATYPE(testsupport::ScriptedReply)

class HomeScreenTest : public QObject {
  Q_OBJECT

  RecordingHttpServer _server;
  QString _base;

  static QColor avatarPixel(QWidget *avatar, QPoint at) {
    const QImage shot = avatar->grab().toImage();
    return shot.pixelColor(at * shot.devicePixelRatio());
  }

  int requestsTo(const QString &path) const {
    int n = 0;
    for (const auto &r : _server.requests()) n += r.path == path;
    return n;
  }

  static HomeScreen *home(ScreenStack *stack) { return qobject_cast<HomeScreen *>(stack->top()); }
  static Session &session(ScreenStack *stack) { return flowOf(stack)->session(); }

  static QAbstractButton *button(ScreenStack *stack, const char *name) {
    return stack->findChild<QAbstractButton *>(QLatin1String(name));
  }

  static SessionExpiredDialog *openDialog(ScreenStack *stack) {
    ModalRoute *route = ModalRoute::topmost(stack->window());
    return route ? qobject_cast<SessionExpiredDialog *>(route->content()) : nullptr;
  }

  static int openRoutes(ScreenStack *stack) {
    int n = 0;
    for (QObject *o : stack->window()->children())
      if (auto *r = qobject_cast<ModalRoute *>(o); r && !r->isClosing()) ++n;
    return n;
  }

  static QWebEngineCookieStore *cookies() {
    return web::BrowserProfile::shared().profile()->cookieStore();
  }

  // The shared profile's cookies of a site's secure origin, as the home screen reads them.
  static QStringList cookieNames(const QString &host) {
    QStringList names;
    for (const auto &c : testsupport::awaitTask(web::BrowserProfile::shared().cookiesFor(
                                                    QUrl(QStringLiteral("https://") + host)))
                             .value_or(QList<QNetworkCookie>{}))
      names.append(QString::fromUtf8(c.name()));
    return names;
  }
  static QStringList accountCookieNames() {
    return cookieNames(QUrl(StudioHosts::current().googleAccountsOrigin).host());
  }

  static void clearCookies() {
    cookies()->deleteAllCookies();
    QTRY_VERIFY(accountCookieNames().isEmpty());
  }

  static void setCookie(const QByteArray &name, const QString &host, bool secure) {
    QNetworkCookie cookie(name, "v");
    cookie.setDomain(host);
    cookie.setPath("/");
    cookie.setSecure(secure);
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    cookies()->setCookie(cookie, QUrl(QStringLiteral("https://") + host));
  }

  // Signs the app in and serves a studio page, a valid session and the two settings.
  void scriptSignedIn() {
    storeToken("tok-home");
    _server.on("GET", "/api/auth/profile", ScriptedReply::json(500, plainAnswer(false)));
    _server.on("GET", "/api/auth/check-session", ScriptedReply::json(200, plainAnswer(true)));
    _server.on("GET", "/api/settings/webview-url",
               ScriptedReply::json(
                   200, R"({"success":true,"url":")" + _base.toUtf8() + R"(/studio?skid=home"})"));
    _server.on(
        "GET", "/api/settings/google-login-url",
        ScriptedReply::json(200, "{\"success\":true,\"url\":\"https://accounts.example/x\"}"));
    // The page names its icon, so the engine asks for nothing else.
    _server.on("GET", "/studio",
               {ScriptedReply::Kind::Answer, 200,
                "<html><head><link rel=icon href='data:,'></head><body>studio</body></html>",
                "text/html"});
  }

  static void resume() {
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  }

 private slots:
  void initTestCase() {
    _base = _server.start();
    registerFacilities(_base + "/api");
    Platform::registerLifecycle(std::make_unique<QtAppLifecycle>());
    qputenv("VEXAL_DATA_DIR", (testsupport::homeDir() + "/studio-data").toUtf8());
    wakeCookieStore();
  }

  void init() {
    resetStoredState();
    HomeScreen::setTiming({});
    _server.clearScripts();
    _server.clearRequests();
  }

  void cleanup() {
    QVERIFY2(_server.unexpected().isEmpty(), qPrintable(_server.unexpected().join(", ")));
  }

  void greeting_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("greeting");
    QTest::newRow("00:00") << 0 << "GOOD MORNING";
    QTest::newRow("11:59") << 11 << "GOOD MORNING";
    QTest::newRow("12:00") << 12 << "GOOD AFTERNOON";
    QTest::newRow("16:59") << 16 << "GOOD AFTERNOON";
    QTest::newRow("17:00") << 17 << "GOOD EVENING";
    QTest::newRow("23:59") << 23 << "GOOD EVENING";
  }

  void greeting() {
    QFETCH(int, hour);
    QFETCH(QString, greeting);
    QCOMPARE(HomeScreen::_getGreeting(hour), greeting);
  }

  void welcomeLine_data() {
    QTest::addColumn<QString>("openedWith");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("firstShown");
    QTest::addColumn<QString>("initial");
    QTest::newRow("first name, trimmed")
        << "Kiran Rao" << 200
        << QByteArray(R"({"success":true,"data":{"user":{"name":"x","first_name":"  sun "}}})")
        << "sun"
        << "S";
    QTest::newRow("first word of a two-word name")
        << "Kiran Rao" << 200
        << QByteArray(R"({"success":true,"data":{"user":{"name":"blue  sky"}}})") << "blue"
        << "B";
    QTest::newRow("no names at all")
        << "Kiran Rao" << 200 << QByteArray(R"({"success":true,"data":{}})") << "user"
        << "U";
    QTest::newRow("failed load keeps the seeded name")
        << "Kiran Rao" << 500 << QByteArray(R"({"success":false})") << "Kiran"
        << "K";
  }

  void welcomeLine() {
    QFETCH(QString, openedWith);
    QFETCH(int, status);
    QFETCH(QByteArray, profile);
    QFETCH(QString, firstShown);
    QFETCH(QString, initial);
    scriptSignedIn();
    _server.on("GET", "/api/auth/profile", ScriptedReply::json(status, profile));
    std::unique_ptr<ScreenStack> stack(openHome(openedWith));
    auto *welcome = stack->findChild<QLabel *>("welcome");
    QTRY_COMPARE(requestsTo("/api/auth/profile"), 1);
    for (const auto &r : _server.requests())
      if (r.path == "/api/auth/profile")
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-home"));
    QTRY_VERIFY2(welcome->text().startsWith("Welcome,<br>" + firstShown + "<span"),
                 qPrintable(welcome->text()));
    QCOMPARE(home(stack.get())->avatarInitial(), initial);
    const QString greeting = stack->findChild<QLabel *>("greeting")->text();
    QVERIFY(greeting.startsWith("GOOD "));
  }

  void headerFollowsTheSharedProfile() {
    scriptSignedIn();
    std::unique_ptr<ScreenStack> stack(openHome("Kiran"));
    QTRY_COMPARE(requestsTo("/api/auth/profile"), 1);
    // Another screen saves the profile: the header shows it at once.
    ProfileState::updateFromUserJson(QJsonObject{{"first_name", "Devi"}});
    QVERIFY(stack->findChild<QLabel *>("welcome")->text().startsWith("Welcome,<br>Devi<span"));
    QCOMPARE(home(stack.get())->avatarInitial(), QStringLiteral("D"));
  }

  void avatarPhoto_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("photoLoads");
    QTest::newRow("square photo") << QSize(64, 64) << true;
    QTest::newRow("wide photo") << QSize(150, 50) << true;
    QTest::newRow("tall photo") << QSize(50, 150) << true;
    QTest::newRow("photo that cannot be loaded") << QSize(64, 64) << false;
  }

  void avatarPhoto() {
    QFETCH(QSize, size);
    QFETCH(bool, photoLoads);
    scriptSignedIn();
    const QJsonObject user{{"first_name", "Sun"}, {"profile_photo_url", _base + "/photo.png"}};
    const QByteArray profile =
        QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{"user", user}}}})
            .toJson(QJsonDocument::Compact);
    _server.on("GET", "/api/auth/profile", ScriptedReply::json(200, profile));
    // Red ends along the long side, blue in the middle square: filling the tile crops the ends
    // away, squeezing the photo into it would show them at its edges.
    QImage photo(size, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const int side = std::min(size.width(), size.height());
    for (int y = (size.height() - side) / 2; y < (size.height() + side) / 2; ++y)
      for (int x = (size.width() - side) / 2; x < (size.width() + side) / 2; ++x)
        photo.setPixelColor(x, y, Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    if (photoLoads)
      _server.on("GET", "/photo.png", {ScriptedReply::Kind::Answer, 200, png, "image/png"});
    else
      _server.on("GET", "/photo.png", ScriptedReply::text(404, "gone"));
    std::unique_ptr<ScreenStack> stack(openHome("Sun"));
    QTRY_COMPARE(requestsTo("/photo.png"), 1);
    QWidget *avatar = stack->findChild<QWidget *>("avatarTile");
    // The tile's face is 40 × 40 at (10, 10); look near its left and top edges and its centre.
    const QPoint centre(30, 30), nearLeft(13, 30), nearTop(30, 13);
    if (photoLoads) {
      QTRY_COMPARE(avatarPixel(avatar, centre), QColor(Qt::blue));
      QCOMPARE(avatarPixel(avatar, nearLeft), QColor(Qt::blue));
      QCOMPARE(avatarPixel(avatar, nearTop), QColor(Qt::blue));
    } else {
      // The screen drops its photo request once the attempt is over; only then is the tile final.
      QTRY_VERIFY(stack->findChildren<QNetworkReply *>().isEmpty());
      // The amber tile with its initial.
      QCOMPARE(avatarPixel(avatar, QPoint(38, 38)), QColor(0xFF, 0xC1, 0x07));
      QCOMPARE(home(stack.get())->avatarInitial(), QStringLiteral("S"));
    }
  }

  void bellOpensTheNotificationsScreen() {
    scriptSignedIn();
    _server.on("GET", "/api/notifications",
               ScriptedReply::json(200, R"({"success":true,"data":[]})"));
    std::unique_ptr<ScreenStack> stack(openHome("Kiran"));
    QWidget *bell = stack->findChild<QWidget *>("bellTile");
    QTest::mouseClick(bell, Qt::LeftButton, {}, bell->rect().center());
    QCOMPARE(stack->depth(), 2);
    QVERIFY(qobject_cast<NotificationsScreen *>(stack->top()));
    QTRY_COMPARE(requestsTo("/api/notifications"), 1);
    QTRY_COMPARE(requestsTo("/api/auth/profile"), 1);
  }

  // A press without the studio's address asks for it again, once at a time (not while the first
  // request is still on its way); the notice shows only when that fails too.
  void startBeforeTheUrlArrivesOnlyShowsTheNotice_data() {
    QTest::addColumn<ScriptedReply>("answer");
    QTest::addColumn<int>("requests");  // for the address, after one press
    QTest::newRow("no answer yet") << ScriptedReply::hang() << 1;
    QTest::newRow("failed") << ScriptedReply::json(500, plainAnswer(false)) << 2;
    QTest::newRow("empty url") << ScriptedReply::json(200, R"({"success":true,"url":""})") << 2;
  }

  void startBeforeTheUrlArrivesOnlyShowsTheNotice() {
    QFETCH(ScriptedReply, answer);
    QFETCH(int, requests);
    scriptSignedIn();
    _server.on("GET", "/api/settings/webview-url", answer);
    std::unique_ptr<ScreenStack> stack(openHome("Kiran"));
    HomeScreen *h = home(stack.get());
    QTRY_COMPARE(requestsTo("/api/settings/webview-url"), 1);
    QTRY_COMPARE(requestsTo("/api/auth/check-session"), 1);  // the first periodic check
    if (answer.kind != ScriptedReply::Kind::Hang) QTRY_VERIFY(h->urlFetched());
    click(button(stack.get(), "startStudioButton"));
    QTRY_VERIFY(FloatingNotice::current(stack.get()));
    FloatingNotice *notice = FloatingNotice::current(stack.get());
    QCOMPARE(notice->text(), HomeScreen::studioUnavailableNotice());
    QCOMPARE(notice->options().durationMs, 2000);
    QCOMPARE(notice->background(), QColor(0xFF, 0xA7, 0x26));
    QCOMPARE(requestsTo("/api/settings/webview-url"), requests);
    QCOMPARE(h->pageIndex(), 0);
    QVERIFY(!h->studioCreated());
    QVERIFY(!h->studioSurface());
    // The start asked for no session check.
    QTest::qWait(50);
    QCOMPARE(requestsTo("/api/auth/check-session"), 1);
  }

  // The address that failed at first arrives on a press: the studio opens. A second press while
  // that request is on its way asks for nothing more and shows nothing.
  void aPressFetchesTheAddressAgainAndOpensTheStudio() {
    scriptSignedIn();
    _server.on("GET", "/api/settings/webview-url", ScriptedReply::json(500, plainAnswer(false)));
    std::unique_ptr<ScreenStack> stack(openHome("Kiran"));
    HomeScreen *h = home(stack.get());
    QTRY_VERIFY(h->urlFetched());
    scriptSignedIn();  // the service has the address now
    click(button(stack.get(), "startStudioButton"));
    click(button(stack.get(), "startStudioButton"));
    QTRY_COMPARE(h->pageIndex(), 1);
    QVERIFY(h->studioSurface());
    QCOMPARE(requestsTo("/api/settings/webview-url"), 2);
    QVERIFY(!FloatingNotice::current(stack.get()));
  }

  void startWithAValidSessionKeepsOneStudio() {
    scriptSignedIn();
    std::unique_ptr<ScreenStack> stack(openHome("Kiran"));
    HomeScreen *h = home(stack.get());
    QTRY_VERIFY(h->urlFetched());
    QTRY_COMPARE(requestsTo("/api/auth/check-session"), 1);
    click(button(stack.get(), "startStudioButton"));
    QTRY_COMPARE(h->pageIndex(), 1);
    QCOMPARE(requestsTo("/api/auth/check-session"), 2);
    StudioSurface *studio = h->studioSurface();
    QVERIFY(studio);
    QVERIFY(studio->isVisible());
    QVERIFY(studio->controller()->active());
    QCOMPARE(studio->controller()->embeddedUrl().value_or(""), _base + "/studio?skid=home");
    QTRY_COMPARE(studio->controller()->currentMainUrl().value_or(""), _base + "/studio?skid=home");
    QTRY_COMPARE(requestsTo("/studio"), 1);
    // The studio's kept pictures are the home screen's to announce.
    QSignalSpy kept(h, &HomeScreen::keptPicturesShowRequested);
    const QList<QByteArray> sha1s{QByteArray(20, 'k')};
    emit studio->controller()->keptPicturesShowRequested(sha1s);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().first().value<QList<QByteArray>>(), sha1s);

    // Home through the bottom bar: the studio stays, inactive and hidden.
    click(stack->findChild<QWidget *>("Home"));
    QCOMPARE(h->pageIndex(), 0);
    QCOMPARE(h->studioSurface(), studio);
    QVERIFY(!studio->controller()->active());
    QVERIFY(!studio->isVisible());
    QVERIFY(stack->findChild<QWidget *>("showcaseCardStack")->isVisible());

    // The second start shows the same studio again.
    click(button(stack.get(), "startStudioButton"));
    QTRY_COMPARE(h->pageIndex(), 1);
    QCOMPARE(h->studioSurface(), studio);
    QCOMPARE(stack->findChildren<StudioSurface *>().size(), 1);
    QVERIFY(studio->controller()->active());
    QVERIFY(studio->isVisible());
    QCOMPARE(requestsTo("/studio"), 1);
  }

  void startWhenTheSessionIsInvalidSignsOut() {
    scriptSignedIn();
    std::unique_ptr<ScreenStack> stack(openHome("Kiran"));
    HomeScreen *h = home(stack.get());
    QTRY_VERIFY(h->urlFetched());
    QTRY_COMPARE(requestsTo("/api/auth/check-session"), 1);
    _server.on("GET", "/api/auth/check-session",
               ScriptedReply::json(401, R"({"success":false,"message":"Signed in elsewhere."})"));
    click(button(stack.get(), "startStudioButton"));
    QTRY_VERIFY(openDialog(stack.get()));
    QCOMPARE(openDialog(stack.get())->message(), QStringLiteral("Signed in elsewhere."));
    QVERIFY(!h->studioCreated());
    QCOMPARE(h->pageIndex(), 0);
    QVERIFY(!session(stack.get()).isWatching());
  }

  void sessionEndsOnceWithTheDialog_data() {
    QTest::addColumn<bool>("tokenKept");
    QTest::addColumn<ScriptedReply>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("401 with a message")
        << true
        << ScriptedReply::json(
               401, R"({"success":false,"invalid_session":true,"message":"Unauthenticated."})")
        << "Unauthenticated.";
    QTest::newRow("401 without a message")
        << true << ScriptedReply::json(401, "{}")
        << "Session expired. You have been logged in from another device.";
    QTest::newRow("stored token gone")
        << false << ScriptedReply::json(200, plainAnswer(true)) << "No auth token found";
  }

  void sessionEndsOnceWithTheDialog() {
    QFETCH(bool, tokenKept);
    QFETCH(ScriptedReply, answer);
    QFETCH(QString, message);
    scriptSignedIn();
    std::unique_ptr<ScreenStack> stack(openHome("Kiran", QSize(1440, 900), {100ms}));
    QVERIFY(home(stack.get()));
    QTRY_VERIFY(requestsTo("/api/auth/check-session") >= 2);  // periodic checks run
    QVERIFY(!openDialog(stack.get()));
    _server.on("GET", "/api/auth/check-session", answer);
    if (!tokenKept) QVERIFY(testsupport::awaitTask(ApiService::clearAllData()));
    QTRY_VERIFY(openDialog(stack.get()));
    QCOMPARE(openDialog(stack.get())->message(), message);
    QVERIFY(session(stack.get()).hasExpired());
    QVERIFY(!session(stack.get()).isWatching());
    // Neither the timer nor a return to the foreground checks again or shows a second dialog.
    const int checks = requestsTo("/api/auth/check-session");
    resume();
    QTest::qWait(300);
    QCOMPARE(requestsTo("/api/auth/check-session"), checks);
    QCOMPARE(openRoutes(stack.get()), 1);
    // A tap beside the dialog leaves it open.
    QTest::mouseClick(ModalRoute::topmost(stack.get()), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(openDialog(stack.get()));

    click(stack->findChild<QWidget *>("sessionExpiredOk"));
    QTRY_VERIFY(qobject_cast<SignInScreen *>(stack->top()));
    QCOMPARE(static_cast<SignInScreen *>(stack->top())->step(), SignInScreen::Step::input);
    QCOMPARE(stack->depth(), 1);
    QVERIFY(!tokenStored());
    QTRY_COMPARE(openRoutes(stack.get()), 0);
    // No logout request: the service already ended the session.
    QCOMPARE(requestsTo("/api/auth/logout"), 0);
  }

  void failedSessionChecksChangeNothing_data() {
    QTest::addColumn<ScriptedReply>("answer");
    QTest::newRow("valid") << ScriptedReply::json(200, plainAnswer(true));
    QTest::newRow("service error") << ScriptedReply::json(500, plainAnswer(false, "down"));
    QTest::newRow("connection cut") << ScriptedReply::cut();
  }

  void failedSessionChecksChangeNothing() {
    QFETCH(ScriptedReply, answer);
    scriptSignedIn();
    _server.on("GET", "/api/auth/check-session", answer);
    std::unique_ptr<ScreenStack> stack(openHome("Kiran", QSize(1440, 900), {50ms}));
    HomeScreen *h = home(stack.get());
    QTRY_VERIFY(requestsTo("/api/auth/check-session") >= 3);
    resume();
    QTRY_VERIFY(requestsTo("/api/auth/check-session") >= 4);
    QVERIFY(!openDialog(stack.get()));
    QVERIFY(!session(stack.get()).hasExpired());
    QVERIFY(session(stack.get()).isWatching());
    QVERIFY(tokenStored());
    QCOMPARE(stack->top(), h);
  }

  void googleStatusFromTheSharedProfile_data() {
    QTest::addColumn<QByteArray>("cookie");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<bool>("connected");
    const QString accounts = QUrl(StudioHosts::current().googleAccountsOrigin).host();
    QTest::newRow("none") << QByteArray() << accounts << false << false;
    QTest::newRow("SID") << QByteArray("SID") << accounts << false << true;
    QTest::newRow("SSID") << QByteArray("SSID") << accounts << false << true;
    QTest::newRow("OSID") << QByteArray("OSID") << accounts << false << true;
    QTest::newRow("__Secure-3PSID") << QByteArray("__Secure-3PSID") << accounts << true << true;
    QTest::newRow("another cookie") << QByteArray("NID") << accounts << false << false;
    QTest::newRow("SID of another site")
        << QByteArray("SID") << "elsewhere.localhost" << false << false;
  }

  void googleStatusFromTheSharedProfile() {
    QFETCH(QByteArray, cookie);
    QFETCH(QString, host);
    QFETCH(bool, secure);
    QFETCH(bool, connected);
    clearCookies();
    if (!cookie.isEmpty()) {
      setCookie(cookie, host, secure);
      QTRY_VERIFY(cookieNames(host).contains(QString::fromUtf8(cookie)));
    }
    scriptSignedIn();
    std::unique_ptr<ScreenStack> stack(openHome("Kiran"));
    HomeScreen *h = home(stack.get());
    QTRY_VERIFY(h->googleChecked());
    QCOMPARE(h->googleConnected(), connected);
    QCOMPARE(button(stack.get(), "connectGoogleButton")->isVisible(), !connected);
    QCOMPARE(h->centreButtonActive(), connected);
    QTRY_COMPARE(requestsTo("/api/auth/profile"), 1);
  }

  void googleStatusFollowsResumeAndTheWebAppScreen() {
    clearCookies();
    scriptSignedIn();
    // The web app screen opens for real: its page and the style rules come from the test's server.
    const QString loginUrl = _base + "/accounts";
    _server.on(
        "GET", "/api/settings/google-login-url",
        ScriptedReply::json(200, R"({"success":true,"url":")" + loginUrl.toUtf8() + R"("})"));
    _server.on("GET", "/api/settings/webview-style-rules",
               ScriptedReply::json(200, R"({"success":true})"));
    _server.on("GET", "/accounts",
               {ScriptedReply::Kind::Answer, 200,
                "<html><head><link rel=icon href='data:,'></head><body>sign in</body></html>",
                "text/html"});
    const QString accounts = QUrl(StudioHosts::current().googleAccountsOrigin).host();
    std::unique_ptr<ScreenStack> stack(openHome("Kiran"));
    HomeScreen *h = home(stack.get());
    QTRY_VERIFY(h->googleChecked());
    QVERIFY(!h->googleConnected());
    QAbstractButton *connectButton = button(stack.get(), "connectGoogleButton");
    QVERIFY(connectButton->isVisible());
    QTRY_COMPARE(h->googleLoginUrl(), loginUrl);

    // Connect: the web app screen opens on the login address; once it closes, a cookie set
    // meanwhile hides the button.
    click(connectButton);
    QCOMPARE(stack->depth(), 2);
    auto *webApp = qobject_cast<InAppWebViewScreen *>(stack->top());
    QVERIFY(webApp);
    QCOMPARE(webApp->url(), loginUrl);
    setCookie("SID", accounts, false);
    QTRY_VERIFY(accountCookieNames().contains("SID"));
    QVERIFY(!h->googleConnected());
    QTRY_COMPARE(requestsTo("/api/settings/webview-style-rules"), 1);
    stack->pop();
    QTRY_VERIFY(h->googleConnected());
    QVERIFY(!connectButton->isVisible());

    // Signed out elsewhere: the next return to the foreground finds no cookie.
    clearCookies();
    resume();
    QTRY_VERIFY(!h->googleConnected());
    QVERIFY(connectButton->isVisible());
    QTRY_COMPARE(requestsTo("/api/auth/profile"), 1);
  }

  void centreButtonAndBackOnEachPage() {
    clearCookies();
    setCookie("SID", QUrl(StudioHosts::current().googleAccountsOrigin).host(), false);
    QTRY_VERIFY(accountCookieNames().contains("SID"));
    scriptSignedIn();
    // A first screen below, so that a back request could close the home screen.
    std::unique_ptr<ScreenStack> stack(openStack(new Screen));
    stack->push(new HomeScreen("Kiran", flowOf(stack.get())->session()), ScreenTransition::none());
    HomeScreen *h = home(stack.get());
    QWidget *centre = stack->findChild<QWidget *>("centreButton");
    QTRY_VERIFY(h->urlFetched() && h->googleChecked());
    QVERIFY(h->centreButtonActive());

    // The centre button starts the studio; there it turns inactive.
    click(centre);
    QTRY_COMPARE(h->pageIndex(), 1);
    QVERIFY(!h->centreButtonActive());
    const int checks = requestsTo("/api/auth/check-session");
    click(centre);
    QTest::qWait(50);
    QCOMPARE(requestsTo("/api/auth/check-session"), checks);

    // Back on the studio page: the home page, and the screen stays.
    QTest::keyClick(stack.get(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(h->pageIndex(), 0);
    QCOMPARE(stack->top(), h);
    QVERIFY(h->centreButtonActive());
    QVERIFY(h->studioSurface());

    // Back on the home page closes the screen.
    QTest::keyClick(stack.get(), Qt::Key_Left, Qt::AltModifier);
    QTRY_COMPARE(stack->depth(), 1);
  }

  // Keys on the studio page, delivered to the focused widget as the user's: Escape belongs to the
  // page unless the side panel is shown (the panel's) or a dialog is open (the dialog's); a
  // native control of the studio does not turn it into back. Alt+Left and the mouse's back
  // button are back: they close a dialog first, else leave the studio for the home page.
  void keysOnTheStudioPage_data() {
    QTest::addColumn<bool>("pageFocused");
    QTest::addColumn<bool>("panel");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("staysOnStudio");
    QTest::addColumn<bool>("pageSeesEscape");
    QTest::newRow("page: Escape is the page's") << true << false << false << "Escape" << true << true;
    QTest::newRow("page, panel shown: Escape is the panel's")
        << true << true << false << "Escape" << true << false;
    QTest::newRow("page, dialog open: Escape closes the dialog")
        << true << false << true << "Escape" << true << false;
    QTest::newRow("native control: Escape is not back")
        << false << false << false << "Escape" << true << false;
    QTest::newRow("page: Alt+Left leaves the studio")
        << true << false << false << "Alt+Left" << false << false;
    QTest::newRow("page: the back button leaves the studio")
        << true << false << false << "back button" << false << false;
    QTest::newRow("dialog open: Alt+Left closes the dialog")
        << true << false << true << "Alt+Left" << true << false;
  }
  void keysOnTheStudioPage() {
    QFETCH(bool, pageFocused);
    QFETCH(bool, panel);
    QFETCH(bool, dialog);
    QFETCH(QString, key);
    QFETCH(bool, staysOnStudio);
    QFETCH(bool, pageSeesEscape);
    scriptSignedIn();
    _server.on("GET", "/studio",
               ScriptedReply::html("<html><head><link rel=icon href='data:,'><script>"
                                   "window.keys = []; addEventListener('keydown',"
                                   " e => keys.push(e.key), true);</script></head>"
                                   "<body style='height:100vh'>studio</body></html>"));
    _server.on("GET", "/panel.html", ScriptedReply::html("<title>Panel</title>"));
    std::unique_ptr<ScreenStack> stack(openHome("Kiran"));
    HomeScreen *h = home(stack.get());
    QTRY_VERIFY(h->urlFetched());
    click(button(stack.get(), "startStudioButton"));
    QTRY_COMPARE(h->pageIndex(), 1);
    StudioController *c = h->studioSurface()->controller();
    QTRY_VERIFY_WITH_TIMEOUT(c->mainView() && c->mainView()->view(), 15000);
    web::WebViewHandle *page = c->mainView();
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::awaitTask(page->evaluate("Array.isArray(window.keys)"))
                                 .value_or(web::ScriptResult{})
                                 .value.toBool(),
                             15000);
    const auto pageKeys = [page] {
      return testsupport::awaitTask(page->evaluate("keys.join(',')"))
          .value_or(web::ScriptResult{})
          .value.toString();
    };
    QWidget *pageWidget = page->view()->focusProxy();
    QVERIFY(pageWidget);
    stack->window()->activateWindow();
    QTest::mouseClick(pageWidget, Qt::LeftButton, {}, QPoint(600, 300));
    QTRY_COMPARE(QApplication::focusWidget(), pageWidget);
    // The page takes the keyboard a moment after the click: a key it sees shows that it has.
    QTRY_VERIFY_WITH_TIMEOUT((QTest::keyClick(pageWidget, Qt::Key_X), !pageKeys().isEmpty()),
                             10000);
    testsupport::awaitTask(page->evaluate("keys.length = 0, true"));
    if (panel) {
      QVERIFY(c->openPanel(_base + "/panel.html"));
      QTRY_VERIFY(c->panelVisible());
    }
    std::optional<bool> answer;
    if (dialog) {
      c->dialogs()->confirm("Sure?").then([&answer](bool a) { answer = a; });
      QTRY_VERIFY(StudioDialogs::openDialog(stack->window()));
    }
    if (!pageFocused) {
      // A native control on show (the studio's sidebar, or the home screen's bar).
      QWidget *control = nullptr;
      for (auto *b : stack->findChildren<QAbstractButton *>())
        if (!control && b->isVisible() && b->focusPolicy() & Qt::TabFocus) control = b;
      QVERIFY(control);
      control->setFocus(Qt::OtherFocusReason);
      QTRY_COMPARE(QApplication::focusWidget(), control);
    }

    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    if (key == "Escape") QTest::keyClick(target, Qt::Key_Escape);
    if (key == "Alt+Left") QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
    if (key == "back button") QTest::mouseClick(target, Qt::BackButton);

    QCOMPARE(h->pageIndex(), staysOnStudio ? 1 : 0);
    QCOMPARE(stack->top(), h);
    if (panel) QTRY_VERIFY(!c->panelVisible());
    if (dialog) QTRY_COMPARE(answer, std::optional(false));
    if (pageSeesEscape) {
      QTRY_COMPARE(pageKeys(), QStringLiteral("Escape"));
    } else if (staysOnStudio) {
      // A key the page does see afterwards shows that Escape never reached it.
      QTRY_VERIFY(!StudioDialogs::openDialog(stack->window()));
      page->view()->setFocus();
      QTRY_VERIFY_WITH_TIMEOUT(
          (QTest::keyClick(pageWidget, Qt::Key_X), pageKeys().startsWith(QLatin1Char('x'))), 10000);
      QVERIFY(!pageKeys().contains(QLatin1String("Escape")));
    }
  }

  // Escape pressed in the page of a sign-in popup is that page's: the popup, which insists on
  // being closed by its own button, stays.
  void escapeInASignInPopupIsItsPages() {
    _server.on("GET", "/keys.html",
               ScriptedReply::html("<!doctype html><title>keys</title><link rel=icon href='data:,'>"
                                   "<body style='height:100vh'>"
                                   "<script>window.keys = []; addEventListener('keydown',"
                                   " e => keys.push(e.key), true);</script>"));
    std::unique_ptr<ScreenStack> stack(openStack(new Screen));
    web::NewWindowRequest request;
    request.windowId = -1;  // no window of a page: the popup makes its own
    auto *popup = new AuthPopup(request);
    showAuthPopup(stack->window(), popup);
    QTRY_VERIFY(ModalRoute::topmost(stack->window()));
    web::WebViewHandle *page = popup->browserView()->handle();
    page->loadUrl(QUrl(_base + "/keys.html"));
    const auto pageKeys = [page] {
      return testsupport::awaitTask(page->evaluate("Array.isArray(window.keys) ? keys.join(',')"
                                                   " : null"))
          .value_or(web::ScriptResult{})
          .value;
    };
    QTRY_VERIFY_WITH_TIMEOUT(pageKeys().isValid() && !pageKeys().isNull(), 15000);
    stack->window()->activateWindow();
    QWidget *pageWidget = popup->browserView()->focusProxy();
    QTest::mouseClick(pageWidget, Qt::LeftButton, {}, QPoint(100, 100));
    QTRY_COMPARE(QApplication::focusWidget(), pageWidget);
    // The page takes the keyboard a moment after the click: a key it sees shows that it has.
    QTRY_VERIFY_WITH_TIMEOUT(
        (QTest::keyClick(pageWidget, Qt::Key_X), !pageKeys().toString().isEmpty()), 10000);
    testsupport::awaitTask(page->evaluate("keys.length = 0, true"));

    QTest::keyClick(pageWidget, Qt::Key_Escape);
    QTRY_COMPARE(pageKeys().toString(), QStringLiteral("Escape"));
    QVERIFY(!popup->isClosed());
    QCOMPARE(ModalRoute::topmost(stack->window())->content(), popup);
  }
};

VEXAL_TEST_MAIN(HomeScreenTest)
#include "tst_home_screen.moc"
