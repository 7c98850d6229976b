// The app's own service client (ApiService) against vexal_devstack: every operation the app
// uses, end to end, so that the stand-in and the client agree on paths, headers, bodies and
// answers.

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "devstack_process.h"
#include "loopback_http.h"
#include "platform/keychain_secret_store.h"
#include "platform/platform.h"
#include "platform/qt_preferences.h"
#include "platform/qt_app_info.h"
#include "services/api_service.h"
#include "support/await_task.h"
#include "support/test_environment.h"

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
};

VEXAL_TEST_MAIN(TestDevstackWithClient)
#include "tst_devstack_with_client.moc"
