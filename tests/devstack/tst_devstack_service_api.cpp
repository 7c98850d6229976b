// The devstack's service API, web site and process behaviour, over real HTTP against the
// vexal_devstack program.

#include <QBuffer>
#include <QHttpMultiPart>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>

#include <memory>

#include "devstack_process.h"
#include "loopback_http.h"
#include "support/test_environment.h"
#include "support/test_images.h"

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;
using Fields = QList<QPair<QByteArray, QByteArray>>;

struct Multipart {
  QByteArray contentType;
  QByteArray body;
};

// A multipart/form-data body; a field whose name starts with '@' is sent as a file part.
Multipart multipart(const QList<QPair<QByteArray, QByteArray>> &fields) {
  // The boundary is fixed, so no field value may contain it.
  const QByteArray boundary = "----devstack-test-boundary-7d1f";
  Multipart m;
  m.contentType = "multipart/form-data; boundary=" + boundary;
  for (const auto &f : fields) {
    m.body += "--" + boundary + "\r\n";
    if (f.first.startsWith('@')) {
      m.body += "Content-Disposition: form-data; name=\"" + f.first.mid(1) +
                "\"; filename=\"photo.bin\"\r\nContent-Type: image/jpeg\r\n\r\n";
    } else {
      m.body += "Content-Disposition: form-data; name=\"" + f.first + "\"\r\n\r\n";
    }
    // Every part value is followed by CRLF before the next delimiter line, and the body ends with
    // the closing "--" delimiter.
    m.body += f.second + "\r\n";
  }
  m.body += "--" + boundary + "--\r\n";
  return m;
}

QByteArray mobileBody(const QString &mobile) {
  return QJsonDocument(QJsonObject{{"mobile", mobile}}).toJson(QJsonDocument::Compact);
}

QByteArray loginBody(const QString &mobile, const QString &code) {
  return QJsonDocument(QJsonObject{{"mobile", mobile},
                                   {"otp", code},
                                   {"email", QJsonValue::Null},
                                   {"app_version", "1.0.10"},
                                   {"platform", "android"}})
      .toJson(QJsonDocument::Compact);
}

using testsupport::pngBytes;

}  // namespace

class TestDevstackServiceApi : public QObject {
  Q_OBJECT

 private:
  // One devstack serves every slot below, so accounts, sessions and console lines pile up across
  // tests.
  DevstackProcess _devstack;
  std::unique_ptr<LoopbackHttp> _http;
  int _nextMobile = 0;

  // Counter 1 gives "7000000001", a ten-digit number. Each call gives a number not used before, so
  // the resend wait and sign-ins from earlier tests cannot get in the way.
  QString newMobile() { return QStringLiteral("70000%1").arg(++_nextMobile, 5, 10, QChar(u'0')); }

  // Signs a number in with the code the devstack printed; answers the token.
  QByteArray signIn(const QString &mobile, QJsonObject *user = nullptr) {
    // The line count is taken before the send and passed to codeFor, so the code can be looked for
    // from the point this request began.
    const int mark = _devstack.lineCount();
    const HttpAnswer sent = _http->postJson("/api/auth/send-otp", mobileBody(mobile));
    // Any failure gives an empty token, and callers test isEmpty(); *user is left untouched then.
    if (sent.status != 200) return {};
    const QString code = _devstack.codeFor(mobile, mark);
    const HttpAnswer login = _http->postJson("/api/auth/login-with-otp",
                                             QJsonDocument(QJsonObject{{"mobile", mobile},
                                                                       {"otp", code},
                                                                       {"email", QJsonValue::Null},
                                                                       {"app_version", "1.0.10"},
                                                                       {"platform", "android"}})
                                                 .toJson(QJsonDocument::Compact));
    if (login.status != 200) return {};
    const QJsonObject data = login.json()["data"].toObject();
    if (user) *user = data["user"].toObject();
    return data["token"].toString().toLatin1();
  }

 private slots:
  // _http is made only once the devstack has started, because it is built from the port the
  // devstack reports.
  void initTestCase() {
    QVERIFY(_devstack.start());
    _http = std::make_unique<LoopbackHttp>(_devstack.port());
  }

  // The exit status is ignored here; endsCleanlyAndKeepsItsData checks exit status on its own
  // instance.
  void cleanupTestCase() { _devstack.stop(); }

  // A 422 means the body parsed as a JSON object but the mobile field failed its checks. A 400
  // means the body is not a JSON object. The padded row adds 70,000 characters to reach 413.
  void sendOtpRefusals_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("nine digits") << QByteArray(R"({"mobile":"987654321"})") << 422;
    QTest::newRow("eleven digits") << QByteArray(R"({"mobile":"98765432101"})") << 422;
    QTest::newRow("letters") << QByteArray(R"({"mobile":"98765abcde"})") << 422;
    QTest::newRow("number, not text") << QByteArray(R"({"mobile":9876543210})") << 422;
    QTest::newRow("missing") << QByteArray(R"({})") << 422;
    QTest::newRow("not JSON") << QByteArray("mobile=9876543210") << 400;
    QTest::newRow("JSON array") << QByteArray(R"(["9876543210"])") << 400;
    QTest::newRow("oversize") << QJsonDocument(QJsonObject{{"mobile", "9876543210"},
                                                           {"pad", QString(70000, u'x')}})
                                     .toJson()
                              << 413;
  }

  void sendOtpRefusals() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const int mark = _devstack.lineCount();
    const HttpAnswer a = _http->postJson("/api/auth/send-otp", body);
    QCOMPARE(a.status, status);
    QCOMPARE(a.json()["success"], QJsonValue(false));
    QVERIFY(a.json()["message"].isString());
    // Only lines printed after mark are searched, so a code printed by an earlier test does not
    // count against this refusal.
    QVERIFY(!_devstack.output().mid(0).split(u'\n').mid(mark).join(u'\n').contains(
        QStringLiteral("dev code")));
  }

  void newNumberSignsInWithEmptyNameAndResendWaits() {
    const QString mobile = newMobile();
    const int mark = _devstack.lineCount();
    const HttpAnswer sent = _http->postJson("/api/auth/send-otp", mobileBody(mobile));
    QCOMPARE(sent.status, 200);
    QCOMPARE(sent.json()["success"], QJsonValue(true));
    const QString code = _devstack.codeFor(mobile, mark);
    QCOMPARE(code.size(), 6);

    // A second send within the wait is refused and prints no code.
    const HttpAnswer again = _http->postJson("/api/auth/send-otp", mobileBody(mobile));
    QCOMPARE(again.status, 429);
    // A 429 must also carry a Retry-After header.
    QVERIFY(!again.header("retry-after").isEmpty());

    const HttpAnswer login = _http->postJson("/api/auth/login-with-otp", loginBody(mobile, code));
    QCOMPARE(login.status, 200);
    const QJsonObject o = login.json();
    QCOMPARE(o["success"], QJsonValue(true));
    QVERIFY(o["data"].toObject()["token"].toString().size() >= 32);
    const QJsonObject user = o["data"].toObject()["user"].toObject();
    QVERIFY(user["id"].isDouble());
    QCOMPARE(user["name"], QJsonValue(QString()));
    QCOMPARE(user["mobile"], QJsonValue(mobile));
    // The client reads these as "text or absent": a null would break its reading.
    for (auto it = user.begin(); it != user.end(); ++it)
      QVERIFY2(!it.value().isNull(), qPrintable(it.key()));

    // The code is spent.
    const HttpAnswer reuse = _http->postJson("/api/auth/login-with-otp", loginBody(mobile, code));
    // A code that has been used once answers 401 the second time.
    QCOMPARE(reuse.status, 401);
  }

  void wrongCodes_data() {
    QTest::addColumn<int>("wrongTries");
    QTest::addColumn<int>("lastWrongStatus");
    QTest::addColumn<int>("rightCodeStatus");
    QTest::newRow("one wrong, then right") << 1 << 401 << 200;
    QTest::newRow("four wrong, then right") << 4 << 401 << 200;
    // The fifth wrong try itself answers 429. After that even the right code is refused with 401.
    QTest::newRow("five wrong locks the code") << 5 << 429 << 401;
  }

  void wrongCodes() {
    QFETCH(int, wrongTries);
    QFETCH(int, lastWrongStatus);
    QFETCH(int, rightCodeStatus);
    const QString mobile = newMobile();
    const int mark = _devstack.lineCount();
    QCOMPARE(_http->postJson("/api/auth/send-otp", mobileBody(mobile)).status, 200);
    const QString code = _devstack.codeFor(mobile, mark);
    // The wrong code is the real one plus one, wrapped to six digits: 000123 gives 000124 and
    // 999999 gives 000000. It never equals the real code.
    const QByteArray wrong =
        QString::number((code.toInt() + 1) % 1000000).rightJustified(6, u'0').toLatin1();
    // status holds the answer to the last wrong try; with zero tries it would stay 0.
    int status = 0;
    for (int i = 0; i < wrongTries; ++i) {
      const HttpAnswer a = _http->postJson("/api/auth/login-with-otp",
                                           loginBody(mobile, QString::fromLatin1(wrong)));
      status = a.status;
      QCOMPARE(a.json()["success"], QJsonValue(false));
    }
    QCOMPARE(status, lastWrongStatus);
    const HttpAnswer right = _http->postJson("/api/auth/login-with-otp", loginBody(mobile, code));
    QCOMPARE(right.status, rightCodeStatus);
  }

  void loginWithOtpBadInput_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("code as number")
        << QByteArray(R"({"mobile":"9876500000","otp":123456,"email":null})") << 422;
    QTest::newRow("five-digit code")
        << QByteArray(R"({"mobile":"9876500000","otp":"12345","email":null})") << 422;
    QTest::newRow("bad mobile") << QByteArray(R"({"mobile":"98765","otp":"123456","email":null})")
                                << 422;
    QTest::newRow("email as number")
        << QByteArray(R"({"mobile":"9876500000","otp":"123456","email":5})") << 422;
    // This body is well formed, but no code was ever sent for this number, so the answer is 401
    // and not 422. newMobile's 70000 prefix keeps the other tests away from this number.
    QTest::newRow("no code ever sent")
        << QByteArray(R"({"mobile":"9876500000","otp":"123456","email":null})") << 401;
    QTest::newRow("truncated JSON") << QByteArray(R"({"mobile":"9876500000",)") << 400;
  }

  void loginWithOtpBadInput() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const HttpAnswer a = _http->postJson("/api/auth/login-with-otp", body);
    QCOMPARE(a.status, status);
    QCOMPARE(a.json()["success"], QJsonValue(false));
  }

  void codeExpires() {
    // The test uses its own devstack with a 300 ms code lifetime, so the shared instance keeps its
    // normal lifetime.
    DevstackProcess shortLived;
    QVERIFY(shortLived.start({QStringLiteral("--code-lifetime-ms"), QStringLiteral("300")}));
    LoopbackHttp http(shortLived.port());
    QCOMPARE(http.postJson("/api/auth/send-otp", mobileBody(QStringLiteral("9123456780"))).status,
             200);
    const QString code = shortLived.codeFor(QStringLiteral("9123456780"));
    QElapsedTimer sent;
    sent.start();
    // This serves as a wait that keeps processing events until more than 400 ms have passed,
    // beyond the 300 ms lifetime.
    QTRY_VERIFY_WITH_TIMEOUT(sent.elapsed() > 400, 2000);
    const HttpAnswer late =
        http.postJson("/api/auth/login-with-otp", loginBody(QStringLiteral("9123456780"), code));
    QCOMPARE(late.status, 401);
    QVERIFY(late.json()["message"].toString().contains(QStringLiteral("expired")));
    QCOMPARE(shortLived.stop(), 0);
  }

  void passwordLogin_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("username")
        << QByteArray(
               R"({"email_or_username":"demo","password":"vexal-demo","app_version":"1.0.10","platform":"android"})")
        << 200;
    // The e-mail is matched whatever its case; the user returned still carries the lower-case
    // address checked below.
    QTest::newRow("e-mail, other case")
        << QByteArray(R"({"email_or_username":"Demo@Vexal.localhost","password":"vexal-demo"})")
        << 200;
    QTest::newRow("wrong password")
        << QByteArray(R"({"email_or_username":"demo","password":"vexal-demO"})") << 401;
    QTest::newRow("unknown user")
        << QByteArray(R"({"email_or_username":"nobody","password":"vexal-demo"})") << 401;
    QTest::newRow("password missing") << QByteArray(R"({"email_or_username":"demo"})") << 422;
    QTest::newRow("password as number")
        << QByteArray(R"({"email_or_username":"demo","password":12})") << 422;
  }

  void passwordLogin() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const HttpAnswer a = _http->postJson("/api/auth/login", body);
    QCOMPARE(a.status, status);
    QCOMPARE(a.json()["success"], QJsonValue(status == 200));
    if (status == 200) {
      const QJsonObject user = a.json()["data"].toObject()["user"].toObject();
      QCOMPARE(user["username"], QJsonValue("demo"));
      QCOMPARE(user["email"], QJsonValue("demo@vexal.localhost"));
      QVERIFY(!a.json()["data"].toObject()["token"].toString().isEmpty());
    }
  }

  // The first token belongs to a newly created number; the two logins that follow belong to the
  // demo user. Only the older demo token may end, and the phone account's token must survive both.
  void newSignInEndsOlderSession() {
    const QString mobile = newMobile();
    const QByteArray first = signIn(mobile);
    QVERIFY(!first.isEmpty());
    QCOMPARE(_http->get("/api/auth/check-session", first).status, 200);
    // The same user signing in twice (the password path has no resend wait): the first
    // session ends with the "another device" answer.
    const HttpAnswer a1 = _http->postJson(
        "/api/auth/login", R"({"email_or_username":"demo","password":"vexal-demo"})");
    const HttpAnswer a2 = _http->postJson(
        "/api/auth/login", R"({"email_or_username":"demo","password":"vexal-demo"})");
    // a1 and a2 are taken one right after the other, so a1 is the demo session that a2 replaced.
    const QByteArray older = a1.json()["data"].toObject()["token"].toString().toLatin1();
    const QByteArray newer = a2.json()["data"].toObject()["token"].toString().toLatin1();
    QVERIFY(older != newer);
    const HttpAnswer ended = _http->get("/api/auth/check-session", older);
    QCOMPARE(ended.status, 401);
    QCOMPARE(ended.json()["success"], QJsonValue(false));
    QCOMPARE(ended.json()["invalid_session"], QJsonValue(true));
    QCOMPARE(ended.json()["message"],
             QJsonValue("Session expired. You have been logged in from another device."));
    QCOMPARE(_http->get("/api/auth/check-session", newer).status, 200);
    // Another user's sign-in leaves this one alone.
    QCOMPARE(_http->get("/api/auth/check-session", first).status, 200);
  }

  // Each endpoint gets two rows, one with no token and one with an unknown 64-character token,
  // which makes 22 rows. google-login-url gets only the unknown-token row, because settings()
  // shows it answers 200 with no token at all.
  void tokenRequired_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("token");
    const QList<QPair<QByteArray, QByteArray>> endpoints{
        {"GET", "/api/auth/check-session"},
        {"GET", "/api/homescreen?app_version=1.0.10&platform=android"},
        {"GET", "/api/auth/profile"},
        {"POST", "/api/auth/profile"},
        {"DELETE", "/api/auth/delete-account"},
        {"POST", "/api/auth/logout"},
        {"GET", "/api/settings/webview-url?app_version=1.0.10&platform=android"},
        {"GET", "/api/settings/webview-style-rules"},
        {"GET", "/api/notifications"},
        {"POST", "/api/notifications/1/read"},
        {"POST", "/api/notifications/read-all"},
    };
    for (const auto &e : endpoints) {
      QTest::addRow("%s %s, no token", e.first.constData(), e.second.constData())
          << e.first << e.second << QByteArray();
      QTest::addRow("%s %s, unknown token", e.first.constData(), e.second.constData())
          << e.first << e.second << QByteArray(64, 'a');
    }
    QTest::addRow("google-login-url, unknown token")
        << QByteArray("GET")
        << QByteArray("/api/settings/google-login-url?app_version=1.0.10&platform=android")
        << QByteArray(64, 'b');
  }

  void tokenRequired() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, token);
    Headers headers{{"content-type", "application/json"}, {"accept", "application/json"}};
    // The authorization header is added only when the row has a token. GET requests send an empty
    // body and the others send "{}".
    if (!token.isEmpty()) headers.append({"authorization", "Bearer " + token});
    const HttpAnswer a =
        _http->request(method, target, headers, method == "GET" ? QByteArray() : "{}");
    QCOMPARE(a.status, 401);
    QCOMPARE(a.json()["success"], QJsonValue(false));
    QCOMPARE(a.json()["invalid_session"], QJsonValue(true));
  }

  void homescreenAndProfileCarryTheUser() {
    QJsonObject signedIn;
    const QByteArray token = signIn(newMobile(), &signedIn);
    const HttpAnswer home =
        _http->get("/api/homescreen?app_version=1.0.10&platform=android", token);
    QCOMPARE(home.status, 200);
    QCOMPARE(home.json()["success"], QJsonValue(true));
    QVERIFY(home.json()["message"].isString());
    // The home screen must carry the same user id that sign-in returned.
    QCOMPARE(home.json()["data"].toObject()["user"].toObject()["id"], signedIn["id"]);
    const HttpAnswer profile = _http->get("/api/auth/profile", token);
    QCOMPARE(profile.status, 200);
    QCOMPARE(profile.json()["data"].toObject()["user"].toObject()["mobile"], signedIn["mobile"]);
  }

  // name is the name the profile should show after the request. Refused rows expect "", the name a
  // new account starts with, because each row signs in a fresh number.
  void profileUpdate_data() {
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name");
    using F = QList<QPair<QByteArray, QByteArray>>;
    // An empty last name leaves no trailing space in the combined name.
    QTest::newRow("username step: first name, empty last")
        << F{{"first_name", "Asha"}, {"last_name", ""}} << 200 << "Asha";
    QTest::newRow("both names, trimmed")
        << F{{"first_name", " Asha "}, {"last_name", "Rao"}} << 200 << "Asha Rao";
    QTest::newRow("unicode names")
        << F{{"first_name", "Zoë"}, {"last_name", "Ñúñez"}} << 200 << "Zoë Ñúñez";
    QTest::newRow("first name missing") << F{{"last_name", "Rao"}} << 422 << "";
    QTest::newRow("first name blank") << F{{"first_name", "   "}} << 422 << "";
    QTest::newRow("first name too long") << F{{"first_name", QByteArray(51, 'a')}} << 422 << "";
    QTest::newRow("photo that is text")
        << F{{"first_name", "Asha"}, {"@profile_photo", "not an image at all"}} << 422 << "";
    // Three leading bytes plus 5 MiB of filler is just over 5 MiB, and the answer is 413, not 422.
    QTest::newRow("photo over 5 MiB")
        << F{{"first_name", "Asha"},
             {"@profile_photo", "\xFF\xD8\xFF" + QByteArray(5 * 1024 * 1024, 'j')}}
        << 413 << "";
    QTest::newRow("remove_photo not a flag")
        << F{{"first_name", "Asha"}, {"remove_photo", "yes"}} << 422 << "";
  }

  void profileUpdate() {
    QFETCH(Fields, fields);
    QFETCH(int, status);
    QFETCH(QString, name);
    // A fresh account per row means the name check after a refusal starts from an empty name.
    const QByteArray token = signIn(newMobile());
    const Multipart m = multipart(fields);
    const HttpAnswer a = _http->request("POST", "/api/auth/profile",
                                        {{"content-type", m.contentType},
                                         {"accept", "application/json"},
                                         {"authorization", "Bearer " + token}},
                                        m.body);
    QCOMPARE(a.status, status);
    QCOMPARE(a.json()["success"], QJsonValue(status == 200));
    const QJsonObject user =
        _http->get("/api/auth/profile", token).json()["data"].toObject()["user"].toObject();
    QCOMPARE(user["name"].toString(), name);  // a refused update changes nothing
  }

  void profileBodyRefusals_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // A JSON body answers 415. A multipart type without a boundary, or a body missing its closing
    // delimiter, answers 400.
    QTest::newRow("JSON instead of multipart")
        << QByteArray("application/json") << QByteArray(R"({"first_name":"A"})") << 415;
    QTest::newRow("no boundary") << QByteArray("multipart/form-data") << QByteArray("--x\r\n")
                                 << 400;
    QTest::newRow("cut off body")
        << QByteArray("multipart/form-data; boundary=zz")
        << QByteArray("--zz\r\nContent-Disposition: form-data; name=\"first_name\"\r\n\r\nAsha")
        << 400;
  }

  void profileBodyRefusals() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const QByteArray token = signIn(newMobile());
    const HttpAnswer a =
        _http->request("POST", "/api/auth/profile",
                       {{"content-type", contentType}, {"authorization", "Bearer " + token}}, body);
    QCOMPARE(a.status, status);
    QCOMPARE(a.json()["success"], QJsonValue(false));
  }

  // The photo goes up the way the app's client sends it (Qt's multipart upload) and comes back
  // byte for byte under profile_photo_url; remove_photo takes it away again.
  void profilePhotoRoundTrip() {
    const QByteArray token = signIn(newMobile());
    const QByteArray png = pngBytes(64, QColor(200, 40, 90));
    QNetworkAccessManager nam;
    // The form is created on the heap because post() reads it while the reply runs; reparenting it
    // to the reply below frees it together with the reply.
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto field = [&](const QByteArray &name, const QByteArray &value) {
      QHttpPart part;
      part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
      part.setBody(value);
      form->append(part);
    };
    field("first_name", "Mira");
    field("last_name", "");
    QHttpPart photo;
    // The upper-case ".PNG" file name still comes back served as image/png.
    photo.setHeader(QNetworkRequest::ContentDispositionHeader,
                    "form-data; name=\"profile_photo\"; filename=\"me.PNG\"");
    photo.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
    photo.setBody(png);
    form->append(photo);
    QNetworkRequest request(QUrl(_devstack.baseUrl() + "/api/auth/profile"));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = nam.post(request, form);
    form->setParent(reply);
    // The reply completes only while events are processed, which QTRY does during its wait.
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QJsonObject user =
        QJsonDocument::fromJson(reply->readAll()).object()["data"].toObject()["user"].toObject();
    reply->deleteLater();
    QCOMPARE(user["name"], QJsonValue("Mira"));
    const QUrl photoUrl(user["profile_photo_url"].toString());
    QVERIFY(photoUrl.isValid());
    // The photo URL must point at the devstack's own port, so it can be fetched over the same
    // loopback connection by its path alone.
    QCOMPARE(photoUrl.port(), int(_devstack.port()));
    const HttpAnswer served = _http->get(photoUrl.path().toLatin1());
    QCOMPARE(served.status, 200);
    QCOMPARE(served.header("content-type"), QByteArray("image/png"));
    QCOMPARE(served.body, png);

    const Multipart removal =
        multipart({{"first_name", "Mira"}, {"last_name", ""}, {"remove_photo", "1"}});
    const HttpAnswer removed = _http->request(
        "POST", "/api/auth/profile",
        {{"content-type", removal.contentType}, {"authorization", "Bearer " + token}},
        removal.body);
    QCOMPARE(removed.status, 200);
    // After removal the key must be gone from the user object altogether, and the file answers
    // 404.
    QVERIFY(!removed.json()["data"].toObject()["user"].toObject().contains("profile_photo_url"));
    QCOMPARE(_http->get(photoUrl.path().toLatin1()).status, 404);
  }

  // Two fresh accounts each get seeded notifications. The first account's read marks must not
  // touch the second account.
  void notificationsAreSeededAndMarked() {
    const QByteArray token = signIn(newMobile());
    const QByteArray otherToken = signIn(newMobile());
    const HttpAnswer list = _http->get("/api/notifications", token);
    QCOMPARE(list.status, 200);
    const QJsonArray items = list.json()["items"].toArray();
    QVERIFY(items.size() >= 5);
    QSet<QString> icons;
    int unread = 0;
    for (const QJsonValue &v : items) {
      const QJsonObject n = v.toObject();
      QVERIFY(n["id"].isDouble());
      for (const char *key : {"title", "body", "time_ago", "icon"})
        QVERIFY2(n[key].isString(), key);
      QVERIFY(n["unread"].isBool());
      icons << n["icon"].toString();
      unread += n["unread"].toBool();
    }
    for (const char *icon :
         {"workspace_premium", "auto_awesome", "photo_library", "campaign", "warning_amber"})
      QVERIFY2(icons.contains(QLatin1String(icon)), icon);
    // The seed must mix read and unread items, so that marking one and marking all both make a
    // visible change.
    QVERIFY(unread > 0 && unread < items.size());

    // The loop keeps overwriting, so unreadId ends up as the last unread item in the list.
    qint64 unreadId = -1;
    for (const QJsonValue &v : items)
      if (v.toObject()["unread"].toBool()) unreadId = v.toObject()["id"].toInteger();
    const QByteArray markPath = "/api/notifications/" + QByteArray::number(unreadId) + "/read";
    // Someone else's notification is not found for this user.
    QCOMPARE(_http->postJson(markPath, {}, otherToken).status, 404);
    QCOMPARE(_http->postJson(markPath, {}, token).status, 200);
    QCOMPARE(_http->postJson("/api/notifications/999999/read", {}, token).status, 404);
    auto unreadCount = [&](const QByteArray &t) {
      int n = 0;
      for (const QJsonValue &v : _http->get("/api/notifications", t).json()["items"].toArray())
        n += v.toObject()["unread"].toBool();
      return n;
    };
    QCOMPARE(unreadCount(token), unread - 1);
    QCOMPARE(_http->postJson("/api/notifications/read-all", {}, token).status, 200);
    QCOMPARE(unreadCount(token), 0);
    QVERIFY(unreadCount(otherToken) > 0);
  }

  void settings() {
    const QByteArray token = signIn(newMobile());
    // google-login-url is asked for with no token and still answers 200.
    const HttpAnswer google =
        _http->get("/api/settings/google-login-url?app_version=1.0.10&platform=android");
    QCOMPARE(google.status, 200);
    const QUrl signIn(google.json()["url"].toString());
    QCOMPARE(signIn.host(), QStringLiteral("accounts.localhost"));
    QCOMPARE(signIn.path(), QStringLiteral("/ServiceLogin"));
    QVERIFY(QUrlQuery(signIn).hasQueryItem(QStringLiteral("continue")));
    QVERIFY(google.json().contains("source"));

    const HttpAnswer page =
        _http->get("/api/settings/webview-url?app_version=1.0.10&platform=android", token);
    QCOMPARE(page.status, 200);
    // The web view URL is built on the devstack's own port, so it changes with each start.
    QCOMPARE(page.json()["url"],
             QJsonValue(QStringLiteral("http://gemini.localhost:%1/share/vexal-demo?skid=demo")
                            .arg(_devstack.port())));

    const HttpAnswer rules = _http->get("/api/settings/webview-style-rules", token);
    QCOMPARE(rules.status, 200);
    const QJsonArray hide = rules.json()["hide_selectors"].toArray();
    const QJsonArray styles = rules.json()["style_rules"].toArray();
    // The test pins exact counts (15 selectors to hide and 6 style rules) and the first selector.
    QCOMPARE(hide.size(), 15);
    QCOMPARE(hide.first(), QJsonValue("ms-console-subheader"));
    QCOMPARE(styles.size(), 6);
    for (const QJsonValue &v : styles) {
      QVERIFY(v.toObject()["selector"].isString());
      QVERIFY(v.toObject()["styles"].isString());
    }
  }

  void deleteAccount_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // Only the exact upper-case word "DELETE" is accepted. After a refusal the token still works,
    // and after success it answers 401.
    QTest::newRow("lower case") << QByteArray(R"({"confirmation":"delete"})") << 422;
    QTest::newRow("missing") << QByteArray(R"({})") << 422;
    QTest::newRow("not JSON") << QByteArray("DELETE") << 400;
    QTest::newRow("DELETE") << QByteArray(R"({"confirmation":"DELETE"})") << 200;
  }

  void deleteAccount() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QJsonObject user;
    const QByteArray token = signIn(newMobile(), &user);
    const HttpAnswer a = _http->request(
        "DELETE", "/api/auth/delete-account",
        {{"content-type", "application/json; charset=utf-8"}, {"authorization", "Bearer " + token}},
        body);
    QCOMPARE(a.status, status);
    QCOMPARE(a.json()["success"], QJsonValue(status == 200));
    QCOMPARE(_http->get("/api/auth/check-session", token).status, status == 200 ? 401 : 200);
  }

  void logoutEndsTheToken() {
    const QByteArray token = signIn(newMobile());
    const HttpAnswer out = _http->postJson("/api/auth/logout", {}, token);
    QCOMPARE(out.status, 200);
    QCOMPARE(out.json()["success"], QJsonValue(true));
    const HttpAnswer after = _http->get("/api/auth/check-session", token);
    QCOMPARE(after.status, 401);
    QCOMPARE(after.json()["invalid_session"], QJsonValue(true));
  }

  // jsonBody marks the refusals that must carry a JSON body with success false; for refusals made
  // while reading the request, only the status is checked.
  void httpRefusals_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("jsonBody");
    QTest::newRow("unknown API path")
        << QByteArray("GET /api/nothing-here HTTP/1.1\r\nhost: x\r\n\r\n") << 404 << true;
    QTest::newRow("wrong method") << QByteArray(
                                         "GET /api/auth/send-otp HTTP/1.1\r\nhost: x\r\n\r\n")
                                  << 405 << true;
    QTest::newRow("malformed request line") << QByteArray("GET\r\n\r\n") << 400 << false;
    QTest::newRow("bad header line")
        << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n") << 400 << false;
    QTest::newRow("HTTP/2 preface")
        << QByteArray("GET / HTTP/2.0\r\nhost: x\r\n\r\n") << 505 << false;
    // A single 20,000-byte header line pushes the head over the server's limit, which answers 431.
    QTest::newRow("head too large")
        << QByteArray("GET / HTTP/1.1\r\nx-big: " + QByteArray(20000, 'a') + "\r\n\r\n") << 431
        << false;
    QTest::newRow("chunked body") << QByteArray(
                                         "POST /api/auth/send-otp HTTP/1.1\r\nhost: "
                                         "x\r\ntransfer-encoding: chunked\r\n\r\n0\r\n\r\n")
                                  << 411 << false;
    // Only the head is sent; the declared length alone is enough for 413, so the server must
    // answer before any body arrives.
    QTest::newRow("body over the server limit")
        << QByteArray(
               "POST /api/auth/profile HTTP/1.1\r\nhost: x\r\ncontent-length: 99999999\r\n\r\n")
        << 413 << true;
    QTest::newRow("bad content-length")
        << QByteArray("POST /api/auth/send-otp HTTP/1.1\r\nhost: x\r\ncontent-length: 1x\r\n\r\n")
        << 400 << false;
  }

  void httpRefusals() {
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    QFETCH(bool, jsonBody);
    const HttpAnswer a = _http->raw(raw);
    QCOMPARE(a.status, status);
    if (jsonBody) QCOMPARE(a.json()["success"], QJsonValue(false));
    // A 405 must name the allowed method in an Allow header.
    if (status == 405) QCOMPARE(a.header("allow"), QByteArray("POST"));
    // The server is still there for the next client.
    QCOMPARE(_http->get("/api/settings/google-login-url").status, 200);
  }

  void keepAliveAnswersSeveralRequestsOnOneConnection() {
    const QByteArray one = "GET /api/settings/google-login-url HTTP/1.1\r\nhost: 127.0.0.1\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _devstack.port());
    QVERIFY(socket.waitForConnected(5000));
    // The three requests go out in a single write, and each must get its own 200 in turn.
    socket.write(one + one + one);  // pipelined
    QByteArray in;
    // Reads pile up in `in` until three status lines have arrived, because the answers can come in
    // pieces across several reads.
    QTRY_VERIFY_WITH_TIMEOUT((in += socket.readAll()).count("HTTP/1.1 200 OK") == 3, 5000);
    // No "Connection: close" was sent, so the server must keep the socket open after answering.
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
  }

  void serviceWebSite_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("marker");
    QTest::newRow("terms") << QByteArray("/terms") << 200 << QByteArray("Terms and conditions");
    QTest::newRow("privacy") << QByteArray("/privacy") << 200 << QByteArray("Privacy policy");
    QTest::newRow("unknown page") << QByteArray("/nothing") << 404 << QByteArray("Page not found");
  }

  void serviceWebSite() {
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, marker);
    // Unlike the API calls, these pages are requested with hostFor("vexal.localhost"), the web
    // site's host name.
    const HttpAnswer a = _http->request("GET", target, {}, {}, _http->hostFor("vexal.localhost"));
    QCOMPARE(a.status, status);
    QVERIFY(a.header("content-type").startsWith("text/html"));
    QVERIFY(a.body.contains(marker));
  }

  // Tokens, codes and room identifiers stay out of the console, except the dev code lines.
  void consoleHoldsNoSecrets() {
    QJsonObject user;
    const QString mobile = newMobile();
    const QByteArray token = signIn(mobile, &user);
    // The token also goes in the query string here, so the check below covers a token that appears
    // in a URL too.
    _http->get("/api/auth/check-session?token=" + token, token);
    _http->get("/api/settings/webview-url", token);
    // The wait lasts until the last request's line appears, so the lines read below include both
    // requests.
    QTRY_VERIFY(_devstack.output().contains(QStringLiteral("/api/settings/webview-url")));
    const QStringList lines = _devstack.lines();
    // Only a line in exactly this format may mention "dev code"; any other line that does fails.
    const QRegularExpression codeLine(QStringLiteral("^dev code for [0-9]{10}: [0-9]{6}$"));
    const QRegularExpression requestLine(QStringLiteral("^(GET|POST|DELETE|HEAD) "));
    int requestLines = 0;
    for (const QString &line : lines) {
      QVERIFY2(!line.contains(QString::fromLatin1(token)), qPrintable(line));
      if (!codeLine.match(line).hasMatch())
        QVERIFY2(!line.contains(QStringLiteral("dev code")), qPrintable(line));
      if (requestLine.match(line).hasMatch()) {
        ++requestLines;
        QVERIFY2(!line.contains(u'?'), qPrintable(line));  // queries are never written out
      }
    }
    // The shared devstack has logged requests from every earlier slot, so more than 10 request
    // lines are expected by this point.
    QVERIFY(requestLines > 10);
  }

  // SIGTERM ends the program with status 0; the data stays for the next start unless --reset.
  void endsCleanlyAndKeepsItsData() {
    DevstackProcess own;
    QVERIFY(own.start());
    LoopbackHttp http(own.port());
    QCOMPARE(http.postJson("/api/auth/send-otp", mobileBody(QStringLiteral("9988776655"))).status,
             200);
    const QString code = own.codeFor(QStringLiteral("9988776655"));
    const HttpAnswer login =
        http.postJson("/api/auth/login-with-otp", loginBody(QStringLiteral("9988776655"), code));
    const QByteArray token = login.json()["data"].toObject()["token"].toString().toLatin1();
    // The first stop must exit with 0 and print the "stopped" line. The same token is then valid
    // after a restart without reset and refused after a restart with reset.
    QCOMPARE(own.stop(), 0);
    QVERIFY(own.output().contains(QStringLiteral("vexal_devstack: stopped")));

    QVERIFY(own.start({}, /*reset=*/false));
    QCOMPARE(LoopbackHttp(own.port()).get("/api/auth/check-session", token).status, 200);
    QCOMPARE(own.stop(), 0);

    QVERIFY(own.start({}, /*reset=*/true));
    QCOMPARE(LoopbackHttp(own.port()).get("/api/auth/check-session", token).status, 401);
    QCOMPARE(own.stop(), 0);
  }
};

VEXAL_TEST_MAIN(TestDevstackServiceApi)
#include "tst_devstack_service_api.moc"
