// The app's own service client (ApiService) against vexal_devstack: every operation the app
// uses, end to end, so that the stand-in and the client agree on paths, headers, bodies and
// answers; and the signed-in session while the stand-in hangs, dies and comes back.

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "devstack_process.h"
#include "loopback_http.h"
#include "platform/keychain_secret_store.h"
#include "platform/platform.h"
#include "platform/qt_preferences.h"
#include "platform/qt_app_info.h"
#include "services/api_service.h"
#include "services/session.h"
#include "support/await_task.h"
#include "support/test_environment.h"

using namespace std::chrono_literals;

class TestDevstackWithClient : public QObject {
  Q_OBJECT

 private:
  DevstackProcess _devstack;
  QTemporaryDir _files;

  ApiResult signIn(const QString &mobile) {
    const int mark = _devstack.lineCount();
    const ApiResult sent = testsupport::awaitTask(ApiService::sendOtp(mobile)).value();
    if (!sent.success) return sent;
    return testsupport::awaitTask(ApiService::loginWithOtp(mobile, _devstack.codeFor(mobile, mark)))
        .value();
  }

 private slots:
  void initTestCase() {
    Platform::registerPreferences(std::make_unique<QtPreferences>());
    Platform::registerAppInfo(std::make_unique<QtAppInfo>());
    Platform::registerSecretStore(
        std::make_unique<KeychainSecretStore>(QStringLiteral("VexalDevstackTest")));
    QVERIFY(_devstack.start());
    ApiService::setBaseUrl(_devstack.baseUrl() + QStringLiteral("/api"));
  }

  void init() { QVERIFY(testsupport::awaitTask(ApiService::clearAllData())); }

  void cleanupTestCase() { QCOMPARE(_devstack.stop(), 0); }

  void newUserChoosesANameAndUsesTheApp() {
    const ApiResult login = signIn(QStringLiteral("9812345670"));
    QVERIFY2(login.success, qPrintable(login.message));
    QVERIFY(login.user);
    QVERIFY(login.user->name().trimmed().isEmpty());  // the username step comes next
    // The token stays the same however often it is read.
    const std::optional<QString> token = testsupport::awaitTask(ApiService::getToken()).value();
    QVERIFY(token && token->size() >= 32);
    QCOMPARE(testsupport::awaitTask(ApiService::getToken()).value(), token);

    // The username step saves the first name only; the photo goes up as the profile screen sends
    // it.
    const QString photo = _files.filePath(QStringLiteral("me.PNG"));
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(photo, "PNG"));
    const ApiResult saved =
        testsupport::awaitTask(
            ApiService::updateProfile({QStringLiteral("Asha"), std::nullopt, photo, false}))
            .value();
    QVERIFY2(saved.success, qPrintable(saved.message));
    const QJsonObject savedUser = saved.data.toObject()["user"].toObject();
    QCOMPARE(savedUser["name"].toString(), QStringLiteral("Asha"));
    QVERIFY(savedUser["profile_photo_url"].toString().startsWith(_devstack.baseUrl() + "/media/"));

    const ApiResult home = testsupport::awaitTask(ApiService::getHomeScreenData()).value();
    QVERIFY2(home.success, qPrintable(home.message));
    QCOMPARE(home.user->name(), QStringLiteral("Asha"));
    const ApiResult session = testsupport::awaitTask(ApiService::checkSession()).value();
    QVERIFY(session.success);
    QVERIFY(!session.invalidSession);

    const ApiResult profile = testsupport::awaitTask(ApiService::getProfile()).value();
    QVERIFY(profile.success);
    QCOMPARE(profile.data.toObject()["user"].toObject()["mobile"].toString(),
             QStringLiteral("9812345670"));
    const ApiResult removed =
        testsupport::awaitTask(
            ApiService::updateProfile(
                {QStringLiteral("Asha"), QStringLiteral("Rao"), std::nullopt, true}))
            .value();
    QVERIFY(removed.success);
    QVERIFY(!removed.data.toObject()["user"].toObject().contains("profile_photo_url"));

    const ApiResult notes = testsupport::awaitTask(ApiService::getNotifications()).value();
    QVERIFY(notes.success);
    QVERIFY(notes.items.size() >= 5);
    qint64 unreadId = -1;
    for (const QJsonValue &v : notes.items)
      if (v.toObject()["unread"].toBool()) unreadId = v.toObject()["id"].toInteger();
    QVERIFY(testsupport::awaitTask(ApiService::markNotificationRead(unreadId)).value());
    QVERIFY(!testsupport::awaitTask(ApiService::markNotificationRead(987654)).value());
    QVERIFY(testsupport::awaitTask(ApiService::markAllNotificationsRead()).value());

    const auto google = testsupport::awaitTask(ApiService::getGoogleLoginUrl()).value();
    QVERIFY(google && google->url);
    QVERIFY(google->url->contains(QLatin1String("accounts.localhost")));
    const auto page = testsupport::awaitTask(ApiService::getWebViewUrl()).value();
    QVERIFY(page && page->url);
    QVERIFY(page->url->contains(QLatin1String("gemini.localhost")));
    const auto rules = testsupport::awaitTask(ApiService::getWebviewStyleRules()).value();
    QVERIFY(rules);
    QCOMPARE(rules->hide_selectors.size(), 15);
    QCOMPARE(rules->style_rules.size(), 6);

    QVERIFY(!testsupport::awaitTask(ApiService::deleteAccount(QStringLiteral("delete")))
                 .value()
                 .success);
    const ApiResult deleted =
        testsupport::awaitTask(ApiService::deleteAccount(QStringLiteral("DELETE"))).value();
    QVERIFY2(deleted.success, qPrintable(deleted.message));
    QVERIFY(!testsupport::awaitTask(ApiService::getToken()).value().has_value());
  }

  void aSecondSignInEndsTheFirstSession() {
    const ApiResult first = testsupport::awaitTask(ApiService::login(QStringLiteral("demo"),
                                                                     QStringLiteral("vexal-demo")))
                                .value();
    QVERIFY2(first.success, qPrintable(first.message));
    const QString firstToken = *testsupport::awaitTask(ApiService::getToken()).value();
    // The same account signs in elsewhere.
    const HttpAnswer elsewhere =
        LoopbackHttp(_devstack.port())
            .postJson("/api/auth/login",
                      QByteArray("{\"email_or_username\":\"demo\",\"password\":\"vexal-demo\"}"));
    QCOMPARE(elsewhere.status, 200);
    const ApiResult session = testsupport::awaitTask(ApiService::checkSession()).value();
    QVERIFY(!session.success);
    QVERIFY(session.invalidSession);
    QCOMPARE(session.message,
             QStringLiteral("Session expired. You have been logged in from another device."));
    QCOMPARE(*testsupport::awaitTask(ApiService::getToken()).value(), firstToken);
  }

  void wrongPasswordAndLogout() {
    const ApiResult wrong =
        testsupport::awaitTask(ApiService::login(QStringLiteral("demo"), QStringLiteral("nope")))
            .value();
    QVERIFY(!wrong.success);
    QVERIFY(!wrong.message.isEmpty());
    QVERIFY(signIn(QStringLiteral("9812345671")).success);
    const ApiResult out = testsupport::awaitTask(ApiService::logout()).value();
    QVERIFY(out.success);
    QCOMPARE(out.message, QStringLiteral("Logout successful"));
  }

  // The stand-in hangs, is killed while calls wait for it, stays down, and comes back on its port
  // (as after a crash, with or without what it had stored). Until it answers, every call ends
  // within its own time limit as a network error and the session stays; once it answers, only
  // its word decides: a session it still knows goes on, one it forgot ends, reported once.
  void aServiceThatHangsDiesAndComesBack_data() {
    QTest::addColumn<bool>("dataLost");
    QTest::newRow("back with its data") << false;
    QTest::newRow("back without its data") << true;
  }
  void aServiceThatHangsDiesAndComesBack() {
    QFETCH(bool, dataLost);
    // A number of its own per row: the stand-in sends a number one code per half minute.
    QVERIFY(signIn(dataLost ? QStringLiteral("9812345673") : QStringLiteral("9812345672")).success);
    Session session(Session::Timing{1h});
    QSignalSpy expired(&session, &Session::expired);
    QCOMPARE(testsupport::awaitTask(session.check()), std::optional<bool>(true));
    // A row that fails halfway leaves a stand-in that runs and the client's usual time limit.
    const auto restore = qScopeGuard([this] {
      if (_devstack.running()) ::kill(pid_t(_devstack.pid()), SIGCONT);
      ApiService::setDefaultTimeout(30s);
    });
    QElapsedTimer clock;

    ApiService::setDefaultTimeout(1s);
    QCOMPARE(::kill(pid_t(_devstack.pid()), SIGSTOP), 0);
    clock.start();
    QCOMPARE(testsupport::awaitTask(session.check(), 10000), std::optional<bool>(true));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

    // Killed while a check and a screen's call wait for it: both end long before their limit.
    ApiService::setDefaultTimeout(30s);
    QCoro::Task<bool> waitingCheck = session.check();
    QCoro::Task<ApiResult> waitingHome = ApiService::getHomeScreenData();
    clock.restart();
    _devstack.kill();
    QCOMPARE(testsupport::awaitTask(std::move(waitingCheck), 10000), std::optional<bool>(true));
    const std::optional<ApiResult> home = testsupport::awaitTask(std::move(waitingHome), 10000);
    QVERIFY(home);
    QVERIFY(!home->success);
    QVERIFY(home->message.startsWith("Network error"));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

    // Down: nobody answers at all.
    QCOMPARE(testsupport::awaitTask(session.check(), 10000), std::optional<bool>(true));
    QCOMPARE(expired.count(), 0);
    QVERIFY(testsupport::awaitTask(ApiService::getToken()).value().has_value());

    QVERIFY2(_devstack.restart(dataLost), qPrintable(_devstack.output()));
    QCOMPARE(testsupport::awaitTask(session.check()), std::optional<bool>(!dataLost));
    QCOMPARE(expired.count(), dataLost ? 1 : 0);
    if (dataLost) QCOMPARE(expired.first().first().toString(), QStringLiteral("Unauthenticated."));
    QCOMPARE(session.hasExpired(), dataLost);
    const ApiResult again = testsupport::awaitTask(ApiService::checkSession()).value();
    QCOMPARE(again.success, !dataLost);
    QCOMPARE(again.invalidSession, dataLost);
  }
};

VEXAL_TEST_MAIN(TestDevstackWithClient)
#include "tst_devstack_with_client.moc"
