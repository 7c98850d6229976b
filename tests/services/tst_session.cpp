// The session's checks against a scripted service: they run while anyone watches, a screen that
// goes while the next one already watches leaves them running, and the service's end is reported
// once with no check after it.

#include "platform/keychain_secret_store.h"
#include "platform/platform.h"
#include "platform/qt_app_info.h"
#include "platform/qt_preferences.h"
#include "services/api_service.h"
#include "services/session.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QSignalSpy>
#include <QtTest>

using namespace std::chrono_literals;
using testsupport::ScriptedReply;

class TestSession : public QObject {
  Q_OBJECT

  testsupport::RecordingHttpServer _server;

  int checks() const {
    int n = 0;
    for (const auto &r : _server.requests()) n += r.path == u"/api/auth/check-session";
    return n;
  }

 private slots:
  void initTestCase() {
    Platform::registerPreferences(std::make_unique<QtPreferences>());
    Platform::registerAppInfo(std::make_unique<QtAppInfo>());
    Platform::registerSecretStore(
        std::make_unique<KeychainSecretStore>(QStringLiteral("VexalStudioSessionTest")));
    ApiService::setBaseUrl(_server.start() + QStringLiteral("/api"));
    QVERIFY(testsupport::awaitTask(ApiService::setToken(QStringLiteral("tok-session"))));
  }

  void init() {
    _server.clearScripts();
    _server.clearRequests();
    _server.on("GET", "/api/auth/check-session",
               ScriptedReply::json(200, R"({"success":true,"invalid_session":false})"));
  }

  void checksRunWhileAnyoneWatches() {
    Session session(Session::Timing{50ms});
    session.watch();            // the screen that is going
    session.watch();            // the screen that replaces it
    QTRY_COMPARE(checks(), 1);  // one check at once, not one per watcher
    session.stopWatching();
    QVERIFY(session.isWatching());
    QTRY_VERIFY(checks() >= 3);
    session.stopWatching();
    QVERIFY(!session.isWatching());
    // A check sent just before may still land; none starts after. Nothing else happens without
    // a watcher, so the quiet is watched for a while.
    const int after = checks();
    QTest::qWait(200);
    QVERIFY(checks() <= after + 1);
    const int settled = checks();
    QTest::qWait(200);
    QCOMPARE(checks(), settled);
  }

  void theServicesEndIsReportedOnce() {
    _server.on("GET", "/api/auth/check-session",
               ScriptedReply::json(401, R"({"success":false,"message":"Signed in elsewhere."})"));
    Session session(Session::Timing{50ms});
    QSignalSpy expired(&session, &Session::expired);
    session.watch();
    QTRY_COMPARE(expired.count(), 1);
    QCOMPARE(expired.first().first().toString(), QStringLiteral("Signed in elsewhere."));
    QVERIFY(session.hasExpired());
    QVERIFY(!session.isWatching());
    // Neither a new watcher nor a direct check asks again.
    session.watch();
    QCOMPARE(testsupport::awaitOrFail(session.check()), false);
    QTest::qWait(200);
    QCOMPARE(checks(), 1);
    QCOMPARE(expired.count(), 1);
  }
};

VEXAL_TEST_MAIN(TestSession)
#include "tst_session.moc"
