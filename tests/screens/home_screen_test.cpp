// The home screen's header: greeting by hour, the welcome line and avatar from the shared profile
// state, the profile load with the stored token, and the bell.

#include "account_test_support.h"
#include "models/profile_state.h"
#include "screens/home_screen.h"
#include "screens/screen_routes.h"
#include "support/test_environment.h"
#include "support/test_images.h"
#include "ui/screen_stack.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QTest>

using namespace accounttest;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

class HomeScreenTest : public QObject {
  Q_OBJECT

  RecordingHttpServer _server;
  QString _base;

  // Samples a point 8 px right of and below the middle of the grabbed tile, for example (40, 40)
  // on a 64x64 grab.
  static QColor avatarCentre(QWidget *avatar) {
    const QImage shot = avatar->grab().toImage();
    return shot.pixelColor(shot.width() / 2 + 8, shot.height() / 2 + 8);
  }

 private slots:
  void initTestCase() {
    // The server starts once for the whole class. The client base gets "/api" added, which is why
    // every scripted path begins with /api.
    _base = _server.start();
    registerFacilities(_base + "/api");
  }

  // Stored token, profile state, scripts and the request log are emptied before each test, so
  // request counts in a test start at zero.
  void init() {
    resetStoredState();
    _server.clearScripts();
    _server.clearRequests();
  }

  void cleanup() {
    // Any request that no script answered fails the test that made it, and the unanswered paths
    // are listed in the message.
    QVERIFY2(_server.unexpected().isEmpty(), qPrintable(_server.unexpected().join(", ")));
  }

  // Each pair of rows checks the last hour of one band and the first hour of the next: the
  // greeting switches at 12 and at 17.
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

  // The name shown prefers a trimmed first_name, then the first word of name, then "user". When
  // the load fails, the first word of the name the screen was opened with stays.
  void welcomeLine_data() {
    QTest::addColumn<QString>("openedWith");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("firstShown");
    QTest::newRow("first name, trimmed")
        << "Kiran Rao" << 200
        << QByteArray(R"({"success":true,"data":{"user":{"name":"x","first_name":"  sun "}}})")
        << "sun";
    QTest::newRow("first word of a two-word name")
        << "Kiran Rao" << 200
        << QByteArray(R"({"success":true,"data":{"user":{"name":"blue  sky"}}})") << "blue";
    QTest::newRow("no names at all")
        << "Kiran Rao" << 200 << QByteArray(R"({"success":true,"data":{}})") << "user";
    QTest::newRow("failed load keeps the seeded name")
        << "Kiran Rao" << 500 << QByteArray(R"({"success":false})") << "Kiran";
  }

  void welcomeLine() {
    QFETCH(QString, openedWith);
    QFETCH(int, status);
    QFETCH(QByteArray, profile);
    QFETCH(QString, firstShown);
    storeToken("tok-home");
    _server.on("GET", "/api/auth/profile", ScriptedReply::json(status, profile));
    // The unique_ptr deletes the stack at the end of the test, and with it the flow and the
    // screen.
    std::unique_ptr<ScreenStack> stack(openStack(new HomeScreen(openedWith)));
    auto *welcome = stack->findChild<QLabel *>("welcome");
    // The one request is the profile load, and it must carry the stored token as a Bearer header.
    QTRY_COMPARE(_server.requests().size(), 1);
    QCOMPARE(_server.requests().first().header("Authorization"), QByteArray("Bearer tok-home"));
    // The label holds rich text, so only the part before the span is compared.
    QTRY_VERIFY2(welcome->text().startsWith("Welcome,<br>" + firstShown + "<span"),
                 qPrintable(welcome->text()));
    const QString greeting = stack->findChild<QLabel *>("greeting")->text();
    QVERIFY(greeting.startsWith("GOOD "));
  }

  void headerFollowsTheSharedProfile() {
    // With the profile load failing, only the shared state update below can change the header.
    _server.on("GET", "/api/auth/profile", ScriptedReply::json(500, plainAnswer(false)));
    storeToken("tok-home");
    std::unique_ptr<ScreenStack> stack(openStack(new HomeScreen("Kiran")));
    QTRY_COMPARE(_server.requests().size(), 1);
    // Another screen saves the profile: the header shows it at once.
    ProfileState::updateFromUserJson(QJsonObject{{"first_name", "Devi"}});
    QVERIFY(stack->findChild<QLabel *>("welcome")->text().startsWith("Welcome,<br>Devi<span"));
  }

  void avatarPhoto_data() {
    QTest::addColumn<bool>("photoLoads");
    QTest::newRow("photo") << true;
    QTest::newRow("photo that cannot be loaded") << false;
  }

  void avatarPhoto() {
    QFETCH(bool, photoLoads);
    storeToken("tok-home");
    // The photo address points at the same test server, so the photo fetch becomes the second
    // recorded request.
    const QJsonObject user{{"first_name", "Sun"}, {"profile_photo_url", _base + "/photo.png"}};
    const QByteArray profile =
        QJsonDocument(QJsonObject{{"success", true}, {"data", QJsonObject{{"user", user}}}})
            .toJson(QJsonDocument::Compact);
    _server.on("GET", "/api/auth/profile", ScriptedReply::json(200, profile));
    if (photoLoads)
      _server.on("GET", "/photo.png",
                 {ScriptedReply::Kind::Answer, 200, testsupport::pngBytes(64, Qt::blue), "image/png"});
    else
      _server.on("GET", "/photo.png", ScriptedReply::text(404, "gone"));
    std::unique_ptr<ScreenStack> stack(openStack(new HomeScreen("Sun")));
    QTRY_COMPARE(_server.requests().size(), 2);
    QWidget *avatar = stack->findChild<QWidget *>("avatarTile");
    if (photoLoads) {
      QTRY_COMPARE(avatarCentre(avatar), QColor(Qt::blue));
    } else {
      // The screen drops its photo request once the attempt is over; only then is the tile final.
      QTRY_VERIFY(stack->findChildren<QNetworkReply *>().isEmpty());
      QCOMPARE(avatarCentre(avatar), QColor(0xFF, 0xC1, 0x07));  // the amber tile with its initial
    }
  }

  void bellOpensTheNotificationsScreen() {
    _server.on("GET", "/api/auth/profile", ScriptedReply::json(500, plainAnswer(false)));
    storeToken("tok-home");
    std::unique_ptr<ScreenStack> stack(openStack(new HomeScreen("Kiran")));
    QWidget *bell = stack->findChild<QWidget *>("bellTile");
    // With no notifications route registered, the bell click must leave only the home screen on
    // the stack.
    ScreenRoutes::setNotifications({});
    QTest::mouseClick(bell, Qt::LeftButton, {}, bell->rect().center());
    QCOMPARE(stack->depth(), 1);
    ScreenRoutes::setNotifications([] {
      auto *s = new Screen;
      s->setObjectName("notifications");
      return s;
    });
    QTest::mouseClick(bell, Qt::LeftButton, {}, bell->rect().center());
    QCOMPARE(stack->depth(), 2);
    QCOMPARE(stack->top()->objectName(), QStringLiteral("notifications"));
    // The route is global, so it is cleared here to keep it from reaching later tests.
    ScreenRoutes::setNotifications({});
  }
};

VEXAL_TEST_MAIN(HomeScreenTest)
#include "home_screen_test.moc"
