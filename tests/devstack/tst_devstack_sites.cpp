// The devstack's stand-ins for the Google account sites, the studio page and DNS-over-HTTPS,
// over real HTTP with the Host names the browser engine uses.

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

#include "devstack_process.h"
#include "loopback_http.h"
#include "support/test_environment.h"

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// name=value of every Set-Cookie header, with its attributes.
QMap<QByteArray, QByteArray> cookies(const HttpAnswer &a) {
  // Keys are the text before the first '=' of each Set-Cookie header. A second header with the
  // same name replaces the first in the map, so callers see the last one the server sent.
  QMap<QByteArray, QByteArray> out;
  for (const QByteArray &c : a.headerValues("set-cookie")) out.insert(c.left(c.indexOf('=')), c);
  return out;
}

// Takes the value between the first '=' and the first ';'. For example, "SID=abc; HttpOnly" gives
// eq 3 and ';' at 7, so mid(4, 3) is "abc". A missing cookie comes in as an empty array and leaves
// as an empty value, which the tests rely on through isEmpty().
QByteArray cookieValue(const QByteArray &setCookie) {
  const qsizetype eq = setCookie.indexOf('=');
  return setCookie.mid(eq + 1, setCookie.indexOf(';') - eq - 1);
}

// The state object the studio page carries for its script.
QJsonObject studioState(const QByteArray &page) {
  // The lazy group stops at the first closing script tag, so an unescaped tag inside the state
  // would cut the JSON short. '.' does not cross line breaks here, so the state must sit on one
  // line; otherwise the match is empty and the result is an empty object.
  const QRegularExpression re(
      QStringLiteral("<script id=\"studio-state\" type=\"application/json\">(.*?)</script>"));
  return QJsonDocument::fromJson(re.match(QString::fromUtf8(page)).captured(1).toUtf8()).object();
}

// What the app's e-mail extraction does with an account page: undo the \u escapes of = & / : < >
// and take the first address.
QString extractEmail(const QByteArray &page) {
  QString html = QString::fromUtf8(page);
  const QRegularExpression escape(QStringLiteral("\\\\u00(3[dDaAcCeE]|26|2[fF])"));
  QString out;
  qsizetype last = 0;
  for (auto it = escape.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    // Copies the text between the previous escape and this one, then appends the decoded
    // character. The tail after the last escape is added once the loop ends.
    out += html.mid(last, m.capturedStart() - last);
    out += QChar(m.captured(1).toInt(nullptr, 16));
    last = m.capturedEnd();
  }
  out += html.mid(last);
  const QRegularExpression email(
      QStringLiteral("[A-Za-z0-9._-]+@[A-Za-z0-9._-]+\\.[A-Za-z0-9_-]+"));
  for (auto it = email.globalMatch(out); it.hasNext();) {
    // Addresses are lowercased before they are returned, and any that contain "noreply@" are
    // skipped. With no other address the result is an empty string.
    const QString candidate = it.next().captured(0).toLower();
    if (!candidate.contains(QStringLiteral("noreply@"))) return candidate;
  }
  return {};
}

}  // namespace

class TestDevstackSites : public QObject {
  Q_OBJECT

 private:
  DevstackProcess _devstack;
  std::unique_ptr<LoopbackHttp> _http;

  // The value the requests send as their Host, so one loopback port can reach each site by name.
  QByteArray host(const char *name) const { return _http->hostFor(name); }
  QByteArray origin(const char *name) const { return "http://" + host(name); }
  QByteArray studioPage() const {
    // Used both as the continue target of every sign-in and as the Location the studio hand-over
    // must redirect to. Both tests compare it byte for byte.
    return origin("gemini.localhost") + "/share/vexal-demo?skid=demo";
  }

  HttpAnswer get(const char *site, const QByteArray &target, const QByteArray &cookie = {}) {
    Headers h;
    // A cookie header is added only when one is given, so a default call makes a signed-out
    // request.
    if (!cookie.isEmpty()) h.append({"cookie", cookie});
    return _http->request("GET", target, h, {}, host(site));
  }

  HttpAnswer submitSignIn(const QByteArray &email, const QByteArray &continueUrl) {
    // Both form fields are percent-encoded, so '@' in the e-mail and ':' '/' '?' '=' in the
    // continue URL cannot split the form body.
    const QByteArray form = "Email=" + QUrl::toPercentEncoding(email) +
                            "&continue=" + QUrl::toPercentEncoding(continueUrl);
    return _http->request("POST", "/ServiceLogin",
                          {{"content-type", "application/x-www-form-urlencoded"}}, form,
                          host("accounts.localhost"));
  }

  // Signs in and follows the cookie hand-over to the target's host; answers that host's SID.
  QByteArray signInTo(const QByteArray &email, const QByteArray &continueUrl, const char *site) {
    const HttpAnswer submitted = submitSignIn(email, continueUrl);
    // The Location is absolute. Stripping its scheme and authority leaves the path and query,
    // which are sent as the request target with the site's Host. The status is not checked, so a
    // refused sign-in gives an empty SID rather than a failure here.
    const QUrl hop(QString::fromLatin1(submitted.header("location")));
    const HttpAnswer handed = get(site, hop.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    return cookieValue(cookies(handed).value("SID"));
  }

 private slots:
  void initTestCase() {
    // These mappings feed the dnsOverHttps rows: an exact name, a wildcard one label or more under
    // cdn.example, and an IPv6-only name.
    QVERIFY(_devstack.start({QStringLiteral("--dns"), QStringLiteral("studio.example=10.1.2.3"),
                             QStringLiteral("--dns"), QStringLiteral("*.cdn.example=10.9.9.9"),
                             QStringLiteral("--dns"), QStringLiteral("v6.example=::1")}));
    _http = std::make_unique<LoopbackHttp>(_devstack.port());
  }

  // The run fails unless stop() returns 0.
  void cleanupTestCase() { QCOMPARE(_devstack.stop(), 0); }

  void signInSetsTheSessionCookiesAndContinues() {
    const HttpAnswer form = get("accounts.localhost",
                                "/ServiceLogin?continue=" + QUrl::toPercentEncoding(studioPage()));
    QCOMPARE(form.status, 200);
    QVERIFY(form.body.contains("type=\"email\""));
    // The continue target must appear HTML-escaped in the form, the same way the server writes
    // attribute values.
    QVERIFY(form.body.contains(QString::fromLatin1(studioPage()).toHtmlEscaped().toUtf8()));

    const HttpAnswer submitted = submitSignIn("Ana.Lima@gmail.com", studioPage());
    QCOMPARE(submitted.status, 303);
    const auto set = cookies(submitted);
    // Every session cookie must be HttpOnly and scoped to the whole site. Only __Secure-3PSID is
    // also required to be Secure.
    for (const char *name : {"SID", "SSID", "OSID", "__Secure-3PSID"}) {
      QVERIFY2(set.contains(name), name);
      QVERIFY(set.value(name).contains("HttpOnly"));
      QVERIFY(set.value(name).contains("Path=/"));
    }
    QVERIFY(set.value("__Secure-3PSID").contains("Secure"));
    // The studio host takes the session over through its own address, then shows the page.
    const QUrl hop(QString::fromLatin1(submitted.header("location")));
    QCOMPARE(hop.host(), QStringLiteral("gemini.localhost"));
    QCOMPARE(hop.path(), QStringLiteral("/_/accounts/SetSID"));
    // The studio host sets its own SID from the hand-over and only then redirects to the page, so
    // the SID must be taken from this answer, not from the sign-in answer.
    const HttpAnswer handed =
        get("gemini.localhost", hop.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    QCOMPARE(handed.status, 302);
    QCOMPARE(handed.header("location"), studioPage());
    const QByteArray sid = cookieValue(cookies(handed).value("SID"));
    QVERIFY(!sid.isEmpty());

    const QJsonObject signedIn =
        studioState(get("gemini.localhost", "/share/vexal-demo?skid=demo", "SID=" + sid).body);
    QCOMPARE(signedIn["signedIn"], QJsonValue(true));
    // Signed in as "Ana.Lima", the state reports the address lowercased.
    QCOMPARE(signedIn["email"], QJsonValue("ana.lima@gmail.com"));

    const QJsonObject signedOut =
        studioState(get("gemini.localhost", "/share/vexal-demo?skid=demo").body);
    QCOMPARE(signedOut["signedIn"], QJsonValue(false));
    const QUrl signInUrl(signedOut["signInUrl"].toString());
    QCOMPARE(signInUrl.host(), QStringLiteral("accounts.localhost"));
    QCOMPARE(signInUrl.path(), QStringLiteral("/ServiceLogin"));
    QCOMPARE(QUrlQuery(signInUrl).queryItemValue(QStringLiteral("continue"), QUrl::FullyDecoded),
             QString::fromLatin1(studioPage()));
  }

  void logoutEndsTheSessionEverywhere() {
    const HttpAnswer submitted = submitSignIn("mo@gmail.com", studioPage());
    // Two separate session values: one issued by accounts.localhost, one issued to the studio host
    // by the hand-over. Logging out with only the first must still end the second.
    const QByteArray accountsSid = cookieValue(cookies(submitted).value("SID"));
    const QUrl hop(QString::fromLatin1(submitted.header("location")));
    const QByteArray studioSid = cookieValue(
        cookies(get("gemini.localhost", hop.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)))
            .value("SID"));
    QCOMPARE(studioState(get("gemini.localhost", "/share/x", "SID=" + studioSid).body)["signedIn"],
             QJsonValue(true));

    // The Logout continue target is itself an absolute sign-in URL with an encoded continue, and
    // it must come back unchanged in Location.
    const QByteArray back = origin("accounts.localhost") +
                            "/ServiceLogin?continue=" + QUrl::toPercentEncoding(studioPage());
    const HttpAnswer out =
        get("accounts.localhost", "/Logout?continue=" + QUrl::toPercentEncoding(back),
            "SID=" + accountsSid);
    QCOMPARE(out.status, 302);
    QCOMPARE(out.header("location"), back);
    const auto cleared = cookies(out);
    // Max-Age=0 tells the browser to drop each cookie at once.
    for (const char *name : {"SID", "SSID", "OSID", "__Secure-3PSID"})
      QVERIFY2(cleared.value(name).contains("Max-Age=0"), name);
    QCOMPARE(studioState(get("gemini.localhost", "/share/x", "SID=" + studioSid).body)["signedIn"],
             QJsonValue(false));
  }

  void signInRefusals_data() {
    QTest::addColumn<QByteArray>("email");
    QTest::addColumn<QByteArray>("continueUrl");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("landsOnHost");
    // An empty landsOnHost marks a row that expects no redirect. signInRefusals checks instead
    // that no cookie is set.
    QTest::newRow("not an e-mail")
        << QByteArray("ana") << QByteArray("http://gemini.localhost/") << 422 << "";
    QTest::newRow("outside continue goes to the account page")
        << QByteArray("ana@gmail.com") << QByteArray("https://evil.example/steal") << 303
        << "myaccount.localhost";
    QTest::newRow("javascript continue")
        << QByteArray("ana@gmail.com") << QByteArray("javascript:alert(1)") << 303
        << "myaccount.localhost";
  }

  void signInRefusals() {
    QFETCH(QByteArray, email);
    QFETCH(QByteArray, continueUrl);
    QFETCH(int, status);
    QFETCH(QString, landsOnHost);
    const HttpAnswer a = submitSignIn(email, continueUrl);
    QCOMPARE(a.status, status);
    if (!landsOnHost.isEmpty())
      QCOMPARE(QUrl(QString::fromLatin1(a.header("location"))).host(), landsOnHost);
    else
      QVERIFY(cookies(a).isEmpty());
  }

  // The pages the app counts as a finished sign-in carry the e-mail as escaped JSON.
  void accountPagesCarryTheEmail_data() {
    QTest::addColumn<QByteArray>("site");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("account management")
        << QByteArray("myaccount.localhost") << QByteArray("/?pli=1");
    QTest::newRow("consent") << QByteArray("accounts.localhost")
                             << QByteArray("/signin/oauth/consent?client_id=x");
    QTest::newRow("approval") << QByteArray("accounts.localhost")
                              << QByteArray("/o/oauth2/approval");
    QTest::newRow("YouTube accounts")
        << QByteArray("accounts.youtube.localhost") << QByteArray("/account");
  }

  void accountPagesCarryTheEmail() {
    QFETCH(QByteArray, site);
    QFETCH(QByteArray, target);
    // Builds the same absolute form as origin() for a site held as a QByteArray. It becomes the
    // continue target of the sign-in.
    const QByteArray url = "http://" + _http->hostFor(site) + target;
    // Signed out, each page sends the user to the sign-in form and back.
    const HttpAnswer out = get(site.constData(), target);
    QCOMPARE(out.status, 302);
    QVERIFY(out.header("location")
                .startsWith(origin("accounts.localhost") + "/ServiceLogin?continue="));

    // On accounts.localhost the sign-in answer already sets that host's SID. The other sites need
    // the hand-over to their own host, which signInTo follows.
    const QByteArray sid =
        site == "accounts.localhost"
            ? cookieValue(cookies(submitSignIn("Zoe.Kim@gmail.com", url)).value("SID"))
            : signInTo("Zoe.Kim@gmail.com", url, site.constData());
    const HttpAnswer page = get(site.constData(), target, "SID=" + sid);
    QCOMPARE(page.status, 200);
    // Requiring an escaped '/' makes sure extractEmail's unescaping is exercised rather than
    // passed over.
    QVERIFY(page.body.contains("\\u002f"));  // escaped the way account pages do
    // extractEmail lowercases on its own, so this checks that the address is found, not how the
    // server spells it.
    QCOMPARE(extractEmail(page.body), QStringLiteral("zoe.kim@gmail.com"));
  }

  void studioPageServesItsFiles() {
    const HttpAnswer root = get("gemini.localhost", "/");
    QCOMPARE(root.status, 302);
    QCOMPARE(root.header("location"), studioPage());
    const HttpAnswer css = get("gemini.localhost", "/static/studio.css");
    QCOMPARE(css.status, 200);
    QVERIFY(css.body.contains("width: 256px"));
    QCOMPARE(get("gemini.localhost", "/static/studio.js").status, 200);
    QCOMPARE(get("gemini.localhost", "/elsewhere").status, 404);
    // Page state that looks like markup cannot end the state element.
    const HttpAnswer page =
        get("gemini.localhost", "/share/%3C%2Fscript%3E?x=%3C/script%3E%3Cb%3E");
    QCOMPARE(page.status, 200);
    QCOMPARE(page.body.count("</script>"), 2);
  }

  void dnsOverHttps_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("accept");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("dnsStatus");
    QTest::addColumn<QString>("address");
    // Rows with dnsStatus -1 stop after the HTTP status. Status 3 is the DNS name-error code, with
    // no answers.
    QTest::newRow("site name") << QByteArray("/resolve?name=accounts.localhost&type=A")
                               << QByteArray() << 200 << 0 << "127.0.0.1";
    // Case and a trailing root dot must not stop the name from matching its lowercase, undotted
    // mapping.
    QTest::newRow("trailing dot, capitals") << QByteArray("/resolve?name=Studio.Example.&type=A")
                                            << QByteArray() << 200 << 0 << "10.1.2.3";
    QTest::newRow("wildcard") << QByteArray("/resolve?name=img.eu.cdn.example&type=A")
                              << QByteArray() << 200 << 0 << "10.9.9.9";
    QTest::newRow("unknown name") << QByteArray("/resolve?name=nowhere.example&type=A")
                                  << QByteArray() << 200 << 3 << "";
    QTest::newRow("AAAA of a v4-only name")
        << QByteArray("/resolve?name=studio.example&type=AAAA") << QByteArray() << 200 << 0 << "";
    QTest::newRow("AAAA") << QByteArray("/resolve?name=v6.example&type=AAAA") << QByteArray() << 200
                          << 0 << "::1";
    QTest::newRow("second endpoint")
        << QByteArray("/dns-query?name=studio.example&type=A") << QByteArray("application/dns-json")
        << 200 << 0 << "10.1.2.3";
    // The /dns-query endpoint answers JSON only when asked for application/dns-json, and otherwise
    // refuses with 415.
    QTest::newRow("second endpoint, no JSON asked")
        << QByteArray("/dns-query?name=studio.example&type=A") << QByteArray() << 415 << -1 << "";
    QTest::newRow("no name") << QByteArray("/resolve?type=A") << QByteArray() << 400 << -1 << "";
    QTest::newRow("bad name") << QByteArray("/resolve?name=a..b&type=A") << QByteArray() << 400
                              << -1 << "";
    QTest::newRow("record type not served")
        << QByteArray("/resolve?name=studio.example&type=MX") << QByteArray() << 400 << -1 << "";
  }

  void dnsOverHttps() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, accept);
    QFETCH(int, status);
    QFETCH(int, dnsStatus);
    QFETCH(QString, address);
    Headers h;
    if (!accept.isEmpty()) h.append({"accept", accept});
    // The Host is given literally rather than through hostFor.
    const HttpAnswer a = _http->request("GET", target, h, {}, "dns.example");
    QCOMPARE(a.status, status);
    if (dnsStatus < 0) return;
    const QJsonObject o = a.json();
    QCOMPARE(o["Status"].toInt(), dnsStatus);
    const QJsonArray answers = o["Answer"].toArray();
    if (address.isEmpty()) {
      QVERIFY(answers.isEmpty());
    } else {
      QCOMPARE(answers.size(), 1);
      QCOMPARE(answers.first().toObject()["data"].toString(), address);
      // The record type follows from the address: one with ':' must be type 28 (AAAA), others type
      // 1 (A), as DNS numbers them.
      QCOMPARE(answers.first().toObject()["type"].toInt(), address.contains(u':') ? 28 : 1);
    }
    // Only the /dns-query endpoint must label its body as application/dns-json. The /resolve
    // answers are read as JSON without a check of their content type.
    if (target.startsWith("/dns-query"))
      QCOMPARE(a.header("content-type"), QByteArray("application/dns-json"));
  }

  void otherLocalNamesAreOutsideSites() {
    const HttpAnswer a = get("pins.localhost", "/ideas/catalogue");
    QCOMPARE(a.status, 200);
    QVERIFY(a.body.contains("pins.localhost"));
    QCOMPARE(_http->request("GET", "/", {}, {}, "example.com").status, 404);
  }
};

VEXAL_TEST_MAIN(TestDevstackSites)
#include "tst_devstack_sites.moc"
