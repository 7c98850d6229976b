// ApiService against a real HTTP server on loopback: the requests it sends (paths, headers, bodies)
// and the result values it builds from every kind of answer.

#include "platform/keychain_secret_store.h"
#include "platform/platform.h"
#include "platform/qt_app_info.h"
#include "platform/qt_preferences.h"
#include "services/api_service.h"
#include "support/await_task.h"
#include "support/log_recorder.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

// Drives ApiService end to end against a RecordingHttpServer. initTestCase registers the platform
// preferences, app info and secret store, and points the service at the server's /api base. Before
// every test, init wipes the stored token, the user record, the remembered sign-in values and the
// server's scripts and recorded requests; after it, cleanup fails the test if the server flagged
// anything as unexpected. Each test scripts a reply for one method and path, runs an ApiService
// coroutine to completion with awaitTask, then checks the returned result and the recorded
// request. ScriptedReply is registered as a metatype so that data rows can carry it through
// QFETCH.
Q_DECLARE_METATYPE(testsupport::ScriptedReply)

namespace {

// User object shared by the sign-in tests: a numeric id, a name and an email, the shape the
// sign-in answers are expected to accept.
const QByteArray kUser = R"({"id":7,"name":"Asha","email":"asha@example.com"})";

// Builds a successful sign-in answer around the given user JSON, always with token "tok-123". That
// is the value signIn stores by default and the one storedToken is compared against, so rows that
// keep the token expect exactly this string.
QByteArray loginBody(const QByteArray &user) {
  return R"({"success":true,"message":"ok","data":{"token":"tok-123","user":)" + user + "}}";
}

}  // namespace

class TestApiService : public QObject {
  Q_OBJECT

 private:
  // One server for the whole run, started in initTestCase; its scripts and recorded requests are
  // cleared per test in init, not by restarting it.
  RecordingHttpServer _server;

  // Stores a token through ApiService, so the operations under test send "Bearer tok-123". QVERIFY
  // returns from this helper only, so a failed store still lets the caller continue.
  void signIn(const QString &token = QStringLiteral("tok-123")) {
    QVERIFY(testsupport::awaitTask(ApiService::setToken(token)));
  }
  QString storedToken() {
    ApiService::forgetTokenCopy();
    return testsupport::awaitTask(ApiService::getToken())
        .value()
        .value_or(QStringLiteral("<none>"));
  }
  // The request the operation sent. (A GET whose connection is cut may be retried once by the
  // HTTP client, so only a missing request is an error here.)
  const testsupport::RecordedRequest &onlyRequest() {
    // qFatal rather than QVERIFY, because QVERIFY expands to a plain return and cannot be used in
    // a function that returns a reference; the whole run stops instead of one case failing.
    if (_server.requests().isEmpty()) qFatal("expected a request");
    // The first request is taken even when a retried GET left two, so a test that expects no retry
    // should check requests().size() itself.
    return _server.requests().first();
  }

 private slots:
  // Runs once, before any test. The three platform services are registered before the base URL is
  // set, and every ApiService call in the later tests relies on them.
  void initTestCase() {
    Platform::registerPreferences(std::make_unique<QtPreferences>());
    Platform::registerAppInfo(std::make_unique<QtAppInfo>());
    Platform::registerSecretStore(
        std::make_unique<KeychainSecretStore>(QStringLiteral("VexalStudioTest")));
    // start() supplies the server's own root, and "/api" is appended so that every scripted path
    // below begins with /api.
    ApiService::setBaseUrl(_server.start() + QStringLiteral("/api"));
  }

  // Runs before each test so that no test sees a token, user record or saved credential left by
  // another.
  void init() {
    // clearAllData deliberately keeps the remember-me values (see clearAllDataKeepsRememberMe), so
    // those three preference keys and the secret-store password are removed separately below.
    QVERIFY(testsupport::awaitTask(ApiService::clearAllData()));
    for (const char *key : {"remember_me", "saved_username", "saved_password"})
      Platform::preferences().remove(QLatin1String(key));
    QVERIFY(
        testsupport::awaitTask(Platform::secretStore().remove(QStringLiteral("saved_password"))));
    // Scripts and requests are both dropped, so a reply scripted in one test cannot answer a
    // request in the next and onlyRequest never returns a stale request.
    _server.clearScripts();
    _server.clearRequests();
  }

  void cleanup() {
    // The server's list of unexpected requests is joined into the failure text, so an operation
    // that hit an unscripted path names that path in the report.
    QVERIFY2(_server.unexpected().isEmpty(), qPrintable(_server.unexpected().join(", ")));
  }

  // --- session check -------------------------------------------------------------------------

  void checkSession_data() {
    // Each row pairs one server reply with the result checkSession must build: success flag,
    // whether the session counts as invalidated, and the message.
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("invalidSession");
    QTest::addColumn<QString>("message");

    // With a bare success:true and no message, the service supplies its own text.
    QTest::newRow("valid") << ScriptedReply::json(200, R"({"success":true})") << true << false
                           << "Session valid";
    QTest::newRow("valid with message")
        << ScriptedReply::json(200, R"({"success":true,"message":"fine"})") << true << false
        << "fine";
    // success is trusted only when it is the JSON boolean true; the string "true" and the number 1
    // both fall to the generic failure.
    QTest::newRow("success as text is a failure")
        << ScriptedReply::json(200, R"({"success":"true"})") << false << false
        << "Session check failed";
    QTest::newRow("success as 1 is a failure")
        << ScriptedReply::json(200, R"({"success":1})") << false << false << "Session check failed";
    // A 401 with a JSON body invalidates the session, and the service's fallback text is used when
    // the body has no message.
    QTest::newRow("401 ends the session")
        << ScriptedReply::json(401, R"({"success":false})") << false << true
        << "Session expired. You have been logged in from another device.";
    QTest::newRow("401 keeps the service's message")
        << ScriptedReply::json(401, R"({"success":false,"message":"Gone"})") << false << true
        << "Gone";
    // A 401 whose body does not parse ends as a network error with invalidSession false, so a
    // failed parse takes precedence over the status code.
    QTest::newRow("401 that is not JSON is a network error")
        << ScriptedReply::text(401, "Unauthorized") << false << false << "Network error: *";
    // Other statuses invalidate the session only when invalid_session is the boolean true. The
    // text "true" does not count, but the row's message "Down" is still passed through.
    QTest::newRow("500 with invalid_session ends the session")
        << ScriptedReply::json(500, R"({"success":false,"invalid_session":true})") << false << true
        << "Session expired. You have been logged in from another device.";
    QTest::newRow("500 without it does not") << ScriptedReply::json(500, R"({"success":false})")
                                             << false << false << "Session check failed";
    QTest::newRow("invalid_session as text does not count")
        << ScriptedReply::json(500,
                               R"({"success":false,"invalid_session":"true","message":"Down"})")
        << false << false << "Down";
    // A JSON array where an object is expected is treated the same as a reply that cannot be read
    // at all.
    QTest::newRow("JSON list") << ScriptedReply::json(200, "[1,2]") << false << false
                               << "Network error: *";
    // A dropped connection yields "Network error: " followed by the client's own error text, which
    // varies, hence the prefix match.
    QTest::newRow("cut connection") << ScriptedReply::cut() << false << false << "Network error: *";
  }

  // Signs in first, because checkSession sends nothing without a token (see
  // tokenRequiredOperationsSendNothingWithoutToken).
  void checkSession() {
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, success);
    QFETCH(bool, invalidSession);
    QFETCH(QString, message);
    signIn();
    _server.on("GET", "/api/auth/check-session", reply);

    const ApiResult r = testsupport::awaitTask(ApiService::checkSession()).value();

    QCOMPARE(r.success, success);
    QCOMPARE(r.invalidSession, invalidSession);
    // An expected message ending in '*' is compared as a prefix: "Network error: *" is chopped to
    // "Network error: " and only the start of the actual message is checked.
    if (message.endsWith(u'*'))
      QVERIFY2(r.message.startsWith(message.chopped(1)), qPrintable(r.message));
    else
      QCOMPARE(r.message, message);
    // All three headers are checked on every row, including the cut connection, because the
    // request is recorded before the connection is dropped.
    const auto &req = onlyRequest();
    QCOMPARE(req.header("Authorization"), QByteArray("Bearer tok-123"));
    QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(req.header("Accept"), QByteArray("application/json"));
  }

  // Nothing is signed in here, so each token-requiring operation must answer locally; the final
  // check that the server recorded nothing shows that none of them reached the network.
  void tokenRequiredOperationsSendNothingWithoutToken() {
    // Only checkSession reports the missing token as an invalidated session; the other operations
    // carry just a message or an empty result.
    const ApiResult session = testsupport::awaitTask(ApiService::checkSession()).value();
    QCOMPARE(session.invalidSession, true);
    QCOMPARE(session.message, QStringLiteral("No auth token found"));
    QCOMPARE(testsupport::awaitTask(ApiService::getHomeScreenData()).value().message,
             QStringLiteral("No auth token found"));
    QCOMPARE(testsupport::awaitTask(ApiService::getProfile()).value().message,
             QStringLiteral("No auth token found"));
    QCOMPARE(
        testsupport::awaitTask(ApiService::updateProfile({QStringLiteral("A"), {}, {}, false}))
            .value()
            .message,
        QStringLiteral("No auth token found"));
    // deleteAccount uses a longer message than the other operations for the same missing-token
    // case.
    QCOMPARE(
        testsupport::awaitTask(ApiService::deleteAccount(QStringLiteral("DELETE"))).value().message,
        QStringLiteral("No auth token found. Please login again."));
    const ApiResult notifications = testsupport::awaitTask(ApiService::getNotifications()).value();
    QVERIFY(!notifications.success);
    QVERIFY(notifications.items.isEmpty());
    // The mark-read calls report only a bool, so without a token they simply return false.
    QCOMPARE(testsupport::awaitTask(ApiService::markNotificationRead(42)).value(), false);
    QCOMPARE(testsupport::awaitTask(ApiService::markAllNotificationsRead()).value(), false);
    // Of the settings reads only the Google sign-in address works signed out.
    QCOMPARE(testsupport::awaitTask(ApiService::getWebViewUrl()).value().has_value(), false);
    QCOMPARE(testsupport::awaitTask(ApiService::getWebviewStyleRules()).value().has_value(), false);
    // A request recorded here would also have been flagged by cleanup as unexpected, since no path
    // was scripted.
    QVERIFY(_server.requests().isEmpty());
  }

  // --- sign-in -------------------------------------------------------------------------------

  void loginWithOtpSendsFieldsInOrderAndStoresToken() {
    // Only this path is scripted, so a request to any other path would be flagged as unexpected in
    // cleanup.
    _server.on("POST", "/api/auth/login-with-otp", ScriptedReply::json(200, loginBody(kUser)));

    const ApiResult r =
        testsupport::awaitTask(
            ApiService::loginWithOtp(QStringLiteral("9876543210"), QStringLiteral("123456")))
            .value();

    QVERIFY(r.success);
    QVERIFY(r.user);
    QCOMPARE(r.user->name(), QStringLiteral("Asha"));
    QCOMPARE(r.user->email(), std::optional<QString>(QStringLiteral("asha@example.com")));
    // Compared byte for byte, so the field order, the explicit null email and the fixed version
    // and platform values are all part of the contract.
    QCOMPARE(
        onlyRequest().body,
        QByteArray(
            R"({"mobile":"9876543210","otp":"123456","email":null,"app_version":"1.0.10","platform":"android"})"));
    // A missing header reads back as an empty QByteArray; sign-in must go out without
    // Authorization even though a token may exist afterwards.
    QCOMPARE(onlyRequest().header("Authorization"), QByteArray());
    // The token from the answer's data.token is what ends up stored.
    QCOMPARE(storedToken(), QStringLiteral("tok-123"));
  }

  // The password contains a double quote to show that it is JSON-escaped: pa"ss goes out as
  // "pa\"ss".
  void loginSendsFieldsInOrder() {
    _server.on("POST", "/api/auth/login", ScriptedReply::json(200, loginBody(kUser)));
    const ApiResult r =
        testsupport::awaitTask(ApiService::login(QStringLiteral("asha"), QStringLiteral("pa\"ss")))
            .value();
    QVERIFY(r.success);
    QCOMPARE(onlyRequest().body,
             QByteArray("{\"email_or_username\":\"asha\",\"password\":\"pa\\\"ss\",\"app_version\":"
                        "\"1.0.10\",\"platform\":\"android\"}"));
  }

  // Each row gives a sign-in answer, the result expected from it, and the token stored afterwards,
  // which shows whether the token was kept when the rest of the answer failed.
  void loginAnswers_data() {
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("token");  // what is stored afterwards

    // Refusals carry the service's message or "Verification failed", and store no token.
    QTest::newRow("refused with message")
        << ScriptedReply::json(422, R"({"success":false,"message":"Invalid OTP"})") << false
        << "Invalid OTP"
        << "<none>";
    QTest::newRow("refused without message")
        << ScriptedReply::json(400, R"({"success":false})") << false << "Verification failed"
        << "<none>";
    // The token is stored even though reading the user then fails, so storing the token comes
    // before the user is validated.
    QTest::newRow("user id as text keeps the token")
        << ScriptedReply::json(200, loginBody(R"({"id":"7","name":"Asha"})")) << false
        << "Network error: *"
        << "tok-123";
    QTest::newRow("missing user keeps the token")
        << ScriptedReply::json(200, R"({"success":true,"data":{"token":"tok-123"}})") << false
        << "Network error: *"
        << "tok-123";
    // A user with only an id is accepted, and its missing name reads as an empty string.
    QTest::newRow("name absent reads as empty")
        << ScriptedReply::json(200, loginBody(R"({"id":7})")) << true << ""
        << "tok-123";
    // A non-string token fails the whole answer before anything is stored, unlike a bad user.
    QTest::newRow("token of the wrong type")
        << ScriptedReply::json(200, R"({"success":true,"data":{"token":5,"user":{"id":1}}})")
        << false << "Network error: *"
        << "<none>";
    QTest::newRow("not JSON") << ScriptedReply::text(200, "<html>") << false << "Network error: *"
                              << "<none>";
    // A null token counts as no token: the sign-in still succeeds, but nothing is stored.
    QTest::newRow("null token is no token")
        << ScriptedReply::json(200, R"({"success":true,"data":{"token":null,"user":{"id":1}}})")
        << true << ""
        << "<none>";
  }

  // Every row goes through the OTP sign-in path; the password sign-in shares its answer handling
  // only so far as loginSendsFieldsInOrder shows.
  void loginAnswers() {
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QString, token);
    _server.on("POST", "/api/auth/login-with-otp", reply);

    const ApiResult r =
        testsupport::awaitTask(
            ApiService::loginWithOtp(QStringLiteral("9876543210"), QStringLiteral("111111")))
            .value();

    QCOMPARE(r.success, success);
    // Both successful rows carry users without a name, so an empty name is the expected value in
    // both.
    if (success) {
      QVERIFY(r.user);
      QCOMPARE(r.user->name(), QString());
    } else if (message.endsWith(u'*')) {
      QVERIFY2(r.message.startsWith(message.chopped(1)), qPrintable(r.message));
    } else {
      QCOMPARE(r.message, message);
    }
    QCOMPARE(storedToken(), token);
  }

  // Rows give the sendOtp reply, the expected success flag and the expected message.
  void sendOtp_data() {
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    // With no message in a successful answer, the service supplies "OTP sent successfully"; a
    // refusal without one gets "Failed to send OTP".
    QTest::newRow("sent") << ScriptedReply::json(200, R"({"success":true})") << true
                          << "OTP sent successfully";
    QTest::newRow("throttled") << ScriptedReply::json(429, R"({"success":false,"message":"Wait"})")
                               << false << "Wait";
    QTest::newRow("refused") << ScriptedReply::json(400, R"({"success":false})") << false
                             << "Failed to send OTP";
    // A message of the wrong type fails the whole answer even though success is true.
    QTest::newRow("message of the wrong type")
        << ScriptedReply::json(200, R"({"success":true,"message":5})") << false
        << "Network error: *";
  }

  // Runs every row against POST /api/auth/send-otp, with no sign-in first.
  void sendOtp() {
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, success);
    QFETCH(QString, message);
    _server.on("POST", "/api/auth/send-otp", reply);
    const ApiResult r =
        testsupport::awaitTask(ApiService::sendOtp(QStringLiteral("9876543210"))).value();
    QCOMPARE(r.success, success);
    if (message.endsWith(u'*'))
      QVERIFY2(r.message.startsWith(message.chopped(1)), qPrintable(r.message));
    else
      QCOMPARE(r.message, message);
    // The body holds only the mobile number, without the version and platform fields that the
    // sign-in bodies carry.
    QCOMPARE(onlyRequest().body, QByteArray(R"({"mobile":"9876543210"})"));
  }

  // --- home screen and profile ----------------------------------------------------------------

  void homeScreen_data() {
    // Every row is answered with status 200, so success depends only on the shape of the body.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("name");
    // Template in which %1 is replaced by the user object. QByteArray(ok) copies the template
    // first, because replace changes the array it is called on.
    const QByteArray ok = R"({"success":true,"message":"ok","data":{"user":%1}})";
    // The mobile number arrives as a JSON number and is still accepted.
    QTest::newRow("valid") << QByteArray(ok).replace(
                                  "%1", R"({"id":3,"name":"Ravi","mobile":9876543210})")
                           << true << "Ravi";
    QTest::newRow("created_at as number reads")
        << QByteArray(ok).replace("%1", R"({"id":3,"name":"Ravi","created_at":17})") << true
        << "Ravi";
    // A text id or a numeric first_name rejects the whole answer, so field types are checked even
    // on optional-looking fields.
    QTest::newRow("id as text fails")
        << QByteArray(ok).replace("%1", R"({"id":"3","name":"Ravi"})") << false << "";
    QTest::newRow("first_name as number fails")
        << QByteArray(ok).replace("%1", R"({"id":3,"first_name":4})") << false << "";
    // The top-level message is required here: the same user without it fails.
    QTest::newRow("missing message fails")
        << QByteArray(R"({"success":true,"data":{"user":{"id":3,"name":"Ravi"}}})") << false << "";
    QTest::newRow("user not an object fails")
        << QByteArray(R"({"success":true,"message":"ok","data":{"user":[]}})") << false << "";
  }

  // Checks the parsed user on success, otherwise the network-error prefix.
  void homeScreen() {
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QFETCH(QString, name);
    signIn();
    _server.on("GET", "/api/homescreen", ScriptedReply::json(200, body));
    const ApiResult r = testsupport::awaitTask(ApiService::getHomeScreenData()).value();
    QCOMPARE(r.success, success);
    if (success) {
      QCOMPARE(r.user->name(), name);
    } else {
      QVERIFY2(r.message.startsWith(QStringLiteral("Network error: ")), qPrintable(r.message));
    }
    // The home screen read carries the version and platform in the query string rather than in a
    // body.
    QCOMPARE(onlyRequest().query, QStringLiteral("app_version=1.0.10&platform=android"));
  }

  // The data object of the answer is handed back untouched in r.data, with no typed user check
  // like the one the home screen does.
  void getProfileUsesAcceptWithTokenAndPassesDataOn() {
    signIn();
    _server.on(
        "GET", "/api/auth/profile",
        ScriptedReply::json(200, R"({"success":true,"data":{"user":{"first_name":"Asha"}}})"));
    const ApiResult r = testsupport::awaitTask(ApiService::getProfile()).value();
    QVERIFY(r.success);
    QCOMPARE(r.data.toObject().value("user").toObject().value("first_name").toString(),
             QStringLiteral("Asha"));
    const auto &req = onlyRequest();
    QCOMPARE(req.header("Accept"), QByteArray("application/json"));
    QCOMPARE(req.header("Authorization"), QByteArray("Bearer tok-123"));
    // With no body, no Content-Type is sent, unlike checkSession, which sends application/json.
    QVERIFY(!req.hasHeader("Content-Type"));
  }

  void updateProfileMultipart_data() {
    // The file name alone decides the part's content type. Every row writes the same PNG-looking
    // bytes, so face.jpg still goes out as image/jpeg.
    QTest::addColumn<QString>("fileName");  // empty: no photo
    QTest::addColumn<bool>("removePhoto");
    QTest::addColumn<bool>("withLastName");
    QTest::addColumn<QByteArray>("contentType");
    // The extension is matched regardless of case. Apart from png and webp, the rows shown (jpg,
    // heic, no extension) all get image/jpeg.
    QTest::newRow("PNG in capitals") << "face.PNG" << false << true << QByteArray("image/png");
    QTest::newRow("webp") << "face.webp" << false << true << QByteArray("image/webp");
    QTest::newRow("jpg") << "face.jpg" << false << false << QByteArray("image/jpeg");
    QTest::newRow("heic") << "face.heic" << false << false << QByteArray("image/jpeg");
    QTest::newRow("no extension") << "face" << false << false << QByteArray("image/jpeg");
    QTest::newRow("no photo, remove") << "" << true << false << QByteArray();
  }

  // Builds a ProfileUpdate from the row, sends it, and takes the recorded multipart body apart to
  // check each field, the order of the parts and the photo part's head.
  void updateProfileMultipart() {
    QFETCH(QString, fileName);
    QFETCH(bool, removePhoto);
    QFETCH(bool, withLastName);
    QFETCH(QByteArray, contentType);
    signIn();
    _server.on("POST", "/api/auth/profile",
               ScriptedReply::json(200, R"({"success":true,"data":{"user":{"id":1}}})"));

    // The temporary directory must outlive the request, because updateProfile reads the photo from
    // disk after this block has closed the file.
    QTemporaryDir dir;
    ProfileUpdate update;
    update.firstName = QStringLiteral("Asha");
    if (withLastName) update.lastName = QStringLiteral("Rao");
    update.removePhoto = removePhoto;
    if (!fileName.isEmpty()) {
      QFile photo(dir.filePath(fileName));
      QVERIFY(photo.open(QIODevice::WriteOnly));
      photo.write("\x89PNG-bytes");
      photo.close();
      update.photoFile = photo.fileName();
    }

    const ApiResult r = testsupport::awaitTask(ApiService::updateProfile(update)).value();

    QVERIFY(r.success);
    // The message is supplied by the service, since the scripted answer carries none.
    QCOMPARE(r.message, QStringLiteral("Profile updated"));
    const auto &req = onlyRequest();
    QVERIFY(req.header("Content-Type").startsWith("multipart/form-data"));
    QCOMPARE(req.header("Authorization"), QByteArray("Bearer tok-123"));
    const QByteArray body = req.body;
    // Finds the part named name, skips past the blank line that ends its headers (the +4 is the
    // length of "\r\n\r\n"), and returns the bytes up to the next CRLF. For example,
    // name="first_name"\r\n\r\nAsha\r\n gives "Asha"; a part that was never sent gives "<absent>".
    const auto fieldValue = [&body](const QByteArray &name) -> QByteArray {
      const qsizetype at = body.indexOf("name=\"" + name + "\"");
      if (at < 0) return "<absent>";
      const qsizetype start = body.indexOf("\r\n\r\n", at) + 4;
      return body.mid(start, body.indexOf("\r\n", start) - start);
    };
    QCOMPARE(fieldValue("first_name"), QByteArray("Asha"));
    // last_name is always sent, as an empty value when it is not set, while remove_photo is sent
    // only when true, as "1".
    QCOMPARE(fieldValue("last_name"), withLastName ? QByteArray("Rao") : QByteArray(""));
    QCOMPARE(fieldValue("remove_photo"), removePhoto ? QByteArray("1") : QByteArray("<absent>"));
    // Parts go in the order first_name, last_name, remove_photo, profile_photo.
    QVERIFY(body.indexOf("name=\"first_name\"") < body.indexOf("name=\"last_name\""));
    if (fileName.isEmpty()) {
      QVERIFY(!body.contains("name=\"profile_photo\""));
    } else {
      // The photo part's header carries the original file name, with its capitals unchanged.
      const qsizetype photoAt =
          body.indexOf("name=\"profile_photo\"; filename=\"" + fileName.toUtf8() + "\"");
      QVERIFY(photoAt > body.indexOf("name=\"last_name\""));
      // The part head runs from the name to the blank line and is lowercased, so the check holds
      // whatever case the header name is sent in.
      const QByteArray partHead =
          body.mid(photoAt, body.indexOf("\r\n\r\n", photoAt) - photoAt).toLower();
      QVERIFY2(partHead.contains("content-type: " + contentType), partHead.constData());
      QVERIFY(body.contains("\x89PNG-bytes"));
    }
  }

  // A photo that cannot be read is reported as a network error before anything is sent, so no
  // request reaches the server.
  void updateProfileWithUnreadablePhotoIsAnError() {
    signIn();
    ProfileUpdate update;
    update.firstName = QStringLiteral("Asha");
    update.photoFile = QStringLiteral("/nonexistent/face.png");
    const ApiResult r = testsupport::awaitTask(ApiService::updateProfile(update)).value();
    QVERIFY(!r.success);
    QVERIFY(r.message.startsWith(QStringLiteral("Network error: ")));
    QVERIFY(_server.requests().isEmpty());
  }

  // --- account deletion and logout -------------------------------------------------------------

  void deleteAccount_data() {
    // The cleared column states whether the token and user record are gone afterwards.
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("cleared");
    // Only a successful deletion clears local data; a refusal, with or without the service's
    // message, leaves the session in place.
    QTest::newRow("deleted") << ScriptedReply::json(200, R"({"success":true})") << true
                             << "Account deleted successfully" << true;
    QTest::newRow("wrong word") << ScriptedReply::json(
                                       422, R"({"success":false,"message":"Type DELETE"})")
                                << false << "Type DELETE" << false;
    QTest::newRow("refused") << ScriptedReply::json(500, R"({"success":false})") << false
                             << "Failed to delete account" << false;
  }

  void deleteAccount() {
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(bool, cleared);
    signIn();
    // A user record is stored first so that the last check can see whether deletion removed it.
    ApiService::setUserData({{"name", "Asha"}});
    _server.on("DELETE", "/api/auth/delete-account", reply);

    const ApiResult r =
        testsupport::awaitTask(ApiService::deleteAccount(QStringLiteral("DELETE"))).value();

    QCOMPARE(r.success, success);
    QCOMPARE(r.message, message);
    // The confirmation word goes in the body of the DELETE request.
    QCOMPARE(onlyRequest().body, QByteArray(R"({"confirmation":"DELETE"})"));
    QCOMPARE(storedToken(), cleared ? QStringLiteral("<none>") : QStringLiteral("tok-123"));
    QCOMPARE(ApiService::getUserData().has_value(), !cleared);
  }

  // Every row must still count as a successful logout; only the message shows what the server
  // answered.
  void logout_data() {
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("service says goodbye")
        << ScriptedReply::json(200, R"({"success":true,"message":"Bye"})") << "Bye";
    // A 200 is enough for "Logout successful" even when the body says success:false; the service's
    // own message is used only when one is present.
    QTest::newRow("200 without message")
        << ScriptedReply::json(200, R"({"success":false})") << "Logout successful";
    // An error status, a body that cannot be read and a dropped connection all end as "Logged out
    // locally".
    QTest::newRow("error status") << ScriptedReply::json(500, R"({"message":"x"})")
                                  << "Logged out locally";
    QTest::newRow("not JSON") << ScriptedReply::text(200, "oops") << "Logged out locally";
    QTest::newRow("service down") << ScriptedReply::cut() << "Logged out locally";
  }

  // Whatever the server answers, the token and the user record are cleared afterwards, and the
  // request is still sent with the token that existed before.
  void logout() {
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, message);
    signIn();
    ApiService::setUserData({{"name", "Asha"}});
    _server.on("POST", "/api/auth/logout", reply);

    const ApiResult r = testsupport::awaitTask(ApiService::logout()).value();

    QVERIFY(r.success);
    QCOMPARE(r.message, message);
    QCOMPARE(onlyRequest().header("Authorization"), QByteArray("Bearer tok-123"));
    QCOMPARE(storedToken(), QStringLiteral("<none>"));
    QVERIFY(!ApiService::getUserData());
  }

  // Without a token, logout succeeds at once and no request is made.
  void logoutWithoutTokenSendsNothing() {
    const ApiResult r = testsupport::awaitTask(ApiService::logout()).value();
    QVERIFY(r.success);
    QCOMPARE(r.message, QStringLiteral("Logged out locally"));
    QVERIFY(_server.requests().isEmpty());
  }

  // --- settings --------------------------------------------------------------------------------

  void googleLoginUrlTokenIsOptional() {
    // The same script answers both calls below, signed out and signed in.
    _server.on(
        "GET", "/api/settings/google-login-url",
        ScriptedReply::json(
            200, "{\"success\":true,\"url\":\"http://accounts.example/x\",\"source\":\"db\"}"));
    // QTest::ignoreMessage fails the test if the message never arrives, so these two lines also
    // assert what is logged: the raw status and body, then the parsed address and source.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^GoogleLoginUrl - status: 200, body: \\{"));
    QTest::ignoreMessage(QtInfoMsg, "Google Login URL: http://accounts.example/x (source: db)");
    const auto anonymous = testsupport::awaitTask(ApiService::getGoogleLoginUrl()).value();
    QVERIFY(anonymous);
    QCOMPARE(anonymous->url, std::optional<QString>(QStringLiteral("http://accounts.example/x")));
    // Signed out, no Authorization header is sent, yet the version query is still attached.
    QVERIFY(!onlyRequest().hasHeader("Authorization"));
    QCOMPARE(onlyRequest().query, QStringLiteral("app_version=1.0.10&platform=android"));

    // Requests are cleared so that onlyRequest sees the signed-in call and not the first one.
    _server.clearRequests();
    signIn();
    QVERIFY(testsupport::awaitTask(ApiService::getGoogleLoginUrl()));
    QCOMPARE(onlyRequest().header("Authorization"), QByteArray("Bearer tok-123"));
  }

  // Addresses the service answers reach the console without their query (a sign-in address
  // carries its secrets there).
  void loggedAddressesLoseTheirQuery_data() {
    // Each row names the path to answer and a line that must appear in the log; the scripted
    // address carries token=SECRET in its query, and no logged line may contain it.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("line");
    QTest::newRow("Google sign-in address")
        << "/api/settings/google-login-url"
        << "Google Login URL: https://accounts.example/signin (source: db)";
    // Even the raw answer body is logged with the address cut before its '?', so the log holds the
    // host and path but not the query.
    QTest::newRow("Google sign-in answer")
        << "/api/settings/google-login-url"
        << "GoogleLoginUrl - status: 200, body: "
           "{\"success\":true,\"url\":\"https://accounts.example/signin\"";
    QTest::newRow("web app address") << "/api/settings/webview-url"
                                     << "https://accounts.example/signin (source: db)";
  }
  // Answers with the secret-bearing address, then checks the recorded log both ways: the expected
  // line is present and "SECRET" appears nowhere.
  void loggedAddressesLoseTheirQuery() {
    QFETCH(QString, path);
    QFETCH(QString, line);
    signIn();
    _server.on("GET", path,
               ScriptedReply::json(200,
                                   "{\"success\":true,\"url\":\"https://accounts.example/"
                                   "signin?token=SECRET&continue=x\",\"source\":\"db\"}"));
    // The recorder is created just before the call, so only lines logged by this operation are
    // checked.
    testsupport::LogRecorder log;
    if (path.endsWith(u"google-login-url"))
      QVERIFY(testsupport::awaitTask(ApiService::getGoogleLoginUrl()).value());
    else
      QVERIFY(testsupport::awaitTask(ApiService::getWebViewUrl()).value());
    QVERIFY2(log.contains(line), qPrintable(log.lines().join(u'\n')));
    QVERIFY2(!log.contains(QStringLiteral("SECRET")), qPrintable(log.lines().join(u'\n')));
  }

  // The version on the wire is the client's protocol version, whatever the application's own is.
  void theVersionOnTheWireIsTheClients() {
    // App info reporting a different version, to show that the wire value does not come from
    // AppInfo.
    class LaterVersion final : public AppInfo {
     public:
      QString appName() const override { return QStringLiteral("VEXAL Studio"); }
      QString version() const override { return QStringLiteral("2.3.4"); }
      QString buildNumber() const override { return QStringLiteral("12"); }
    };
    Platform::registerAppInfo(std::make_unique<LaterVersion>());
    // The scope guard puts QtAppInfo back even when a failed check returns from this test early,
    // so later tests still see the default app info.
    const auto restore =
        qScopeGuard([] { Platform::registerAppInfo(std::make_unique<QtAppInfo>()); });
    signIn();
    _server.on("GET", "/api/settings/webview-url",
               ScriptedReply::json(200, R"({"success":true,"url":null})"));
    _server.on("POST", "/api/auth/login", ScriptedReply::json(200, loginBody(kUser)));

    QVERIFY(testsupport::awaitTask(ApiService::getWebViewUrl()).value());
    QVERIFY(testsupport::awaitTask(ApiService::login(QStringLiteral("asha"), QStringLiteral("pw")))
                .value()
                .success);

    // Both kinds of request are checked: a GET with the values in its query and a POST with them
    // in its JSON body.
    QCOMPARE(_server.requests().size(), 2);
    QCOMPARE(_server.requests().at(0).query, QStringLiteral("app_version=1.0.10&platform=android"));
    QVERIFY2(
        _server.requests().at(1).body.contains(R"("app_version":"1.0.10","platform":"android")"),
        _server.requests().at(1).body.constData());
  }

  void webViewUrl_data() {
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("url");
    QTest::newRow("url") << ScriptedReply::json(
                                200,
                                "{\"success\":true,\"url\":\"http://studio/x\",\"source\":\"env\"}")
                         << true << "http://studio/x";
    // A null URL is still an answer, with an empty url field; a refusal, a numeric URL and a cut
    // connection give no answer at all.
    QTest::newRow("null url") << ScriptedReply::json(200, R"({"success":true,"url":null})") << true
                              << "<none>";
    QTest::newRow("refused") << ScriptedReply::json(500, R"({"success":false})") << false << "";
    QTest::newRow("url as number")
        << ScriptedReply::json(200, R"({"success":true,"url":5})") << false << "";
    QTest::newRow("cut") << ScriptedReply::cut() << false << "";
  }

  // Checks whether an answer came back and, if so, the URL it holds.
  void webViewUrl() {
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, answered);
    QFETCH(QString, url);
    signIn();
    _server.on("GET", "/api/settings/webview-url", reply);
    // Only the cut connection logs the fetch error; a refusal and a URL of the wrong type fail
    // without that log line.
    if (!answered && reply.kind != ScriptedReply::Kind::Answer)
      QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Error fetching WebView URL: "));
    const auto r = testsupport::awaitTask(ApiService::getWebViewUrl()).value();
    QCOMPARE(r.has_value(), answered);
    if (answered) QCOMPARE(r->url.value_or(QStringLiteral("<none>")), url);
  }

  // Rows give the style-rules body, whether an answer is expected and the expected sizes of its
  // two lists.
  void styleRules_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("selectors");
    QTest::addColumn<int>("rules");
    QTest::newRow("both lists")
        << QByteArray(
               "{\"success\":true,\"hide_selectors\":[\".a\",\"#b\"],\"style_rules\":[{"
               "\"selector\":\"body\",\"styles\":{\"color\":\"red\"}}]}")
        << true << 2 << 1;
    // Absent lists read as empty lists, not as a failure.
    QTest::newRow("lists absent") << QByteArray(R"({"success":true})") << true << 0 << 0;
    // A single wrong-typed entry in either list rejects the whole answer, not just that entry.
    QTest::newRow("number among selectors")
        << QByteArray(R"({"success":true,"hide_selectors":[".a",3]})") << false << 0 << 0;
    QTest::newRow("rule not an object")
        << QByteArray(R"({"success":true,"style_rules":["x"]})") << false << 0 << 0;
    // success:false gives no answer even though the status is 200.
    QTest::newRow("refused") << QByteArray(R"({"success":false})") << false << 0 << 0;
  }

  // Signs in, answers with the row's body, and checks the two list sizes and the first rule's
  // selector.
  void styleRules() {
    QFETCH(QByteArray, body);
    QFETCH(bool, answered);
    QFETCH(int, selectors);
    QFETCH(int, rules);
    signIn();
    _server.on("GET", "/api/settings/webview-style-rules", ScriptedReply::json(200, body));
    const auto r = testsupport::awaitTask(ApiService::getWebviewStyleRules()).value();
    QCOMPARE(r.has_value(), answered);
    if (!answered) return;
    QCOMPARE(r->hide_selectors.size(), selectors);
    QCOMPARE(r->style_rules.size(), rules);
    // The style rules are kept as objects, so the selector is read back by key.
    if (rules)
      QCOMPARE(r->style_rules.first().value("selector").toString(), QStringLiteral("body"));
  }

  // --- notifications ---------------------------------------------------------------------------

  void notifications() {
    // Scripts one unread notification and checks that the items array is passed on as JSON values.
    signIn();
    _server.on("GET", "/api/notifications",
               ScriptedReply::json(
                   200, R"({"success":true,"items":[{"id":1,"title":"Hi","unread":true}]})"));
    const ApiResult r = testsupport::awaitTask(ApiService::getNotifications()).value();
    QVERIFY(r.success);
    QCOMPARE(r.items.size(), 1);
    QCOMPARE(r.items.first().toObject().value("title").toString(), QStringLiteral("Hi"));
  }

  // Rows say which call to make, the reply to give it and the bool it must return.
  void markRead_data() {
    QTest::addColumn<bool>("all");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("result");
    // The status alone decides: a 200 with a body that is not JSON counts as done, and so does
    // success:false on a 200, while a 404 does not.
    QTest::newRow("one, 200 with a body that is not JSON")
        << false << ScriptedReply::text(200, "ok") << true;
    QTest::newRow("one, 404") << false << ScriptedReply::json(404, "{}") << false;
    QTest::newRow("all, 200") << true << ScriptedReply::json(200, R"({"success":false})") << true;
    QTest::newRow("all, cut") << true << ScriptedReply::cut() << false;
  }

  // Runs either markAllNotificationsRead or markNotificationRead(42) and checks both the returned
  // bool and the path the request was sent to.
  void markRead() {
    QFETCH(bool, all);
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, result);
    signIn();
    const QString path = all ? QStringLiteral("/api/notifications/read-all")
                             : QStringLiteral("/api/notifications/42/read");
    _server.on("POST", path, reply);
    // Only the cut row logs an error, and that row uses the mark-all call, so the expected text
    // names all notifications.
    if (reply.kind == ScriptedReply::Kind::Cut)
      QTest::ignoreMessage(QtInfoMsg,
                           QRegularExpression("^Error marking all notifications read: "));
    // The id 42 goes into the path, which onlyRequest().path confirms below.
    const bool done = testsupport::awaitTask(all ? ApiService::markAllNotificationsRead()
                                                 : ApiService::markNotificationRead(42))
                          .value();
    QCOMPARE(done, result);
    QCOMPARE(onlyRequest().path, path);
  }

  // --- time-out and stored values --------------------------------------------------------------

  void anAnswerThatNeverComesEndsAsNetworkError() {
    // The server keeps the connection open and never answers, so only the service's timeout can
    // end the call.
    signIn();
    // The timeout is shortened to 300 ms so the test finishes quickly.
    ApiService::setDefaultTimeout(std::chrono::milliseconds(300));
    _server.on("GET", "/api/auth/profile", ScriptedReply::hang());
    const ApiResult r = testsupport::awaitTask(ApiService::getProfile()).value();
    // The 30-second default is restored before any check runs, so a failed check cannot leave the
    // short timeout in place for later tests.
    ApiService::setDefaultTimeout(std::chrono::seconds(30));
    QVERIFY(!r.success);
    QVERIFY2(r.message.startsWith(QStringLiteral("Network error: ")), qPrintable(r.message));
  }

  // Shows that clearAllData removes the token and the user record but leaves the three remember-me
  // values, both the preference entries and the password in the secret store.
  void clearAllDataKeepsRememberMe() {
    signIn();
    Platform::preferences().setValue(QStringLiteral("remember_me"), true);
    Platform::preferences().setValue(QStringLiteral("saved_username"), QStringLiteral("asha"));
    QVERIFY(testsupport::awaitTask(Platform::secretStore().write(QStringLiteral("saved_password"),
                                                                 QStringLiteral("pw")))
                .value());
    // A user record with a null email is stored so that clearing can be checked with getUserData.
    ApiService::setUserData({{"name", "Asha"}, {"email", QVariant()}});

    QVERIFY(testsupport::awaitTask(ApiService::clearAllData()));

    QCOMPARE(storedToken(), QStringLiteral("<none>"));
    QVERIFY(!ApiService::getUserData());
    const SavedCredentials saved =
        testsupport::awaitTask(ApiService::getSavedCredentials()).value();
    QVERIFY(saved.rememberMe);
    QCOMPARE(saved.username, QStringLiteral("asha"));
    QCOMPARE(saved.password, QStringLiteral("pw"));
  }

  // A sign-out while another operation is still reading the store must not bring the old token
  // back: every later operation would run as the signed-out user.
  void aStoreReadRacingSignOutDoesNotRestoreTheToken() {
    // After signIn, forgetTokenCopy runs before the read begins, so the getToken started below has
    // to read the store.
    signIn();
    ApiService::forgetTokenCopy();
    QVERIFY(testsupport::awaitTask([]() -> QCoro::Task<> {
      // The read is started but not awaited yet, so clearAllData can run while it is still in
      // progress.
      QCoro::Task<std::optional<QString>> reading = ApiService::getToken();
      co_await ApiService::clearAllData();
      co_await reading;
      // Once the old read has finished, a fresh getToken must still find nothing.
      CO_COMPARE(co_await ApiService::getToken(), std::optional<QString>());
    }()));
  }

  void savedCredentials_data() {
    // An invalid QVariant means that remember_me is not set at all.
    QTest::addColumn<QVariant>("rememberMe");
    QTest::addColumn<bool>("expected");
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("false") << QVariant(false) << false;
    // Only a stored boolean true counts; the text "true" does not.
    QTest::newRow("text true is not true") << QVariant(QStringLiteral("true")) << false;
    QTest::newRow("true") << QVariant(true) << true;
  }

  void savedCredentials() {
    QFETCH(QVariant, rememberMe);
    QFETCH(bool, expected);
    // For the "absent" row nothing is written, since init already removed the key.
    if (rememberMe.isValid())
      Platform::preferences().setValue(QStringLiteral("remember_me"), rememberMe);
    // A password that an older version left in the plain preferences moves to the secret store.
    Platform::preferences().setValue(QStringLiteral("saved_password"), QStringLiteral("legacy-pw"));

    // The username reads as empty on every row because init removed saved_username and nothing
    // sets it here.
    const SavedCredentials saved =
        testsupport::awaitTask(ApiService::getSavedCredentials()).value();

    QCOMPARE(saved.rememberMe, expected);
    QCOMPARE(saved.username, QString());
    // The old preference password is returned only when remember-me is true.
    QCOMPARE(saved.password, expected ? QStringLiteral("legacy-pw") : QString());
    // When it is returned, it has also been moved: it is gone from the preferences and now
    // readable from the secret store.
    if (expected) {
      QVERIFY(!Platform::preferences().value(QStringLiteral("saved_password")));
      QCOMPARE(
          testsupport::awaitTask(Platform::secretStore().read(QStringLiteral("saved_password")))
              .value()
              .value,
          std::optional<QString>(QStringLiteral("legacy-pw")));
    }
  }

  void userDataRoundTripAndWrongKind() {
    // A null email is stored to show that a JSON null survives the round trip as a null value.
    ApiService::setUserData({{"name", "Asha"}, {"email", QVariant::fromValue(nullptr)}});
    const auto record = ApiService::getUserData();
    QVERIFY(record);
    QCOMPARE(record->value("name").toString(), QStringLiteral("Asha"));
    QVERIFY(record->value("email").isNull());

    // A stored user record that is a JSON list rather than an object is rejected, and getUserData
    // gives nothing.
    Platform::preferences().setValue(QStringLiteral("user_data"), QStringLiteral("[1,2]"));
    QVERIFY(!ApiService::getUserData());
  }
};

VEXAL_TEST_MAIN(TestApiService)
#include "tst_api_service.moc"
