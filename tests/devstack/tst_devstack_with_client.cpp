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
#include "services/api_service.h"
#include "support/test_environment.h"

namespace {

template <typename T>
T wait(QCoro::Task<T> &&task) {
  return QCoro::waitFor(std::move(task));
}
void wait(QCoro::Task<> &&task) { QCoro::waitFor(std::move(task)); }

}  // namespace

class TestDevstackWithClient : public QObject {
  Q_OBJECT

 private:
  DevstackProcess _devstack;
  QTemporaryDir _files;

  ApiResult signIn(const QString &mobile) {
    const int mark = _devstack.lineCount();
    const ApiResult sent = wait(ApiService::sendOtp(mobile));
    if (!sent.success) return sent;
    return wait(ApiService::loginWithOtp(mobile, _devstack.codeFor(mobile, mark)));
  }

 private slots:
  void initTestCase() {
    Platform::registerPreferences(std::make_unique<QtPreferences>());
    Platform::registerSecretStore(
        std::make_unique<KeychainSecretStore>(QStringLiteral("VexalDevstackTest")));
    QVERIFY(_devstack.start());
    ApiService::setBaseUrl(_devstack.baseUrl() + QStringLiteral("/api"));
  }

  void init() { wait(ApiService::clearAllData()); }

  void cleanupTestCase() { QCOMPARE(_devstack.stop(), 0); }

  void newUserChoosesANameAndUsesTheApp() {
    const ApiResult login = signIn(QStringLiteral("9812345670"));
    QVERIFY2(login.success, qPrintable(login.message));
    QVERIFY(login.user);
    QVERIFY(login.user->name().trimmed().isEmpty());  // the username step comes next
    // The token stays the same however often it is read.
    const std::optional<QString> token = wait(ApiService::getToken());
    QVERIFY(token && token->size() >= 32);
    QCOMPARE(wait(ApiService::getToken()), token);

    // The username step saves the first name only; the photo goes up as the profile screen sends
    // it.
    const QString photo = _files.filePath(QStringLiteral("me.PNG"));
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(photo, "PNG"));
    const ApiResult saved =
        wait(ApiService::updateProfile({QStringLiteral("Asha"), std::nullopt, photo, false}));
    QVERIFY2(saved.success, qPrintable(saved.message));
    const QJsonObject savedUser = saved.data.toObject()["user"].toObject();
    QCOMPARE(savedUser["name"].toString(), QStringLiteral("Asha"));
    QVERIFY(savedUser["profile_photo_url"].toString().startsWith(_devstack.baseUrl() + "/media/"));

    const ApiResult home = wait(ApiService::getHomeScreenData());
    QVERIFY2(home.success, qPrintable(home.message));
    QCOMPARE(home.user->name(), QStringLiteral("Asha"));
    const ApiResult session = wait(ApiService::checkSession());
    QVERIFY(session.success);
    QVERIFY(!session.invalidSession);

    const ApiResult profile = wait(ApiService::getProfile());
    QVERIFY(profile.success);
    QCOMPARE(profile.data.toObject()["user"].toObject()["mobile"].toString(),
             QStringLiteral("9812345670"));
    const ApiResult removed = wait(ApiService::updateProfile(
        {QStringLiteral("Asha"), QStringLiteral("Rao"), std::nullopt, true}));
    QVERIFY(removed.success);
    QVERIFY(!removed.data.toObject()["user"].toObject().contains("profile_photo_url"));

    const ApiResult notes = wait(ApiService::getNotifications());
    QVERIFY(notes.success);
    QVERIFY(notes.items.size() >= 5);
    qint64 unreadId = -1;
    for (const QJsonValue &v : notes.items)
      if (v.toObject()["unread"].toBool()) unreadId = v.toObject()["id"].toInteger();
    QVERIFY(wait(ApiService::markNotificationRead(unreadId)));
    QVERIFY(!wait(ApiService::markNotificationRead(987654)));
    QVERIFY(wait(ApiService::markAllNotificationsRead()));

    const auto google = wait(ApiService::getGoogleLoginUrl());
    QVERIFY(google && google->url);
    QVERIFY(google->url->contains(QLatin1String("accounts.localhost")));
    const auto page = wait(ApiService::getWebViewUrl());
    QVERIFY(page && page->url);
    QVERIFY(page->url->contains(QLatin1String("gemini.localhost")));
    const auto rules = wait(ApiService::getWebviewStyleRules());
    QVERIFY(rules);
    QCOMPARE(rules->hide_selectors.size(), 15);
    QCOMPARE(rules->style_rules.size(), 6);

    QVERIFY(!wait(ApiService::deleteAccount(QStringLiteral("delete"))).success);
    const ApiResult deleted = wait(ApiService::deleteAccount(QStringLiteral("DELETE")));
    QVERIFY2(deleted.success, qPrintable(deleted.message));
    QVERIFY(!wait(ApiService::getToken()).has_value());
  }

  void aSecondSignInEndsTheFirstSession() {
    const ApiResult first =
        wait(ApiService::login(QStringLiteral("demo"), QStringLiteral("vexal-demo")));
    QVERIFY2(first.success, qPrintable(first.message));
    const QString firstToken = *wait(ApiService::getToken());
    // The same account signs in elsewhere.
    const HttpAnswer elsewhere =
        LoopbackHttp(_devstack.port())
            .postJson("/api/auth/login",
                      QByteArray("{\"email_or_username\":\"demo\",\"password\":\"vexal-demo\"}"));
    QCOMPARE(elsewhere.status, 200);
    const ApiResult session = wait(ApiService::checkSession());
    QVERIFY(!session.success);
    QVERIFY(session.invalidSession);
    QCOMPARE(session.message,
             QStringLiteral("Session expired. You have been logged in from another device."));
    QCOMPARE(*wait(ApiService::getToken()), firstToken);
  }

  void wrongPasswordAndLogout() {
    const ApiResult wrong = wait(ApiService::login(QStringLiteral("demo"), QStringLiteral("nope")));
    QVERIFY(!wrong.success);
    QVERIFY(!wrong.message.isEmpty());
    QVERIFY(signIn(QStringLiteral("9812345671")).success);
    const ApiResult out = wait(ApiService::logout());
    QVERIFY(out.success);
    QCOMPARE(out.message, QStringLiteral("Logout successful"));
  }
};

VEXAL_TEST_MAIN(TestDevstackWithClient)
#include "tst_devstack_with_client.moc"
