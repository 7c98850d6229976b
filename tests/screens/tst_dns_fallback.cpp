// The web app screen's name-resolution fallback without a browser view: reading carried
// responses, which hosts count as problem hosts, the load-error decisions with a recording screen,
// DNS-over-HTTPS against the stand-in and a scripted server, and the request proxy against the
// stand-in's content host.

#include "deployment.h"
#include "devstack_process.h"
#include "screens/webapp/dns_fallback.h"
#include "screens/webapp/dns_proxy.h"
#include "screens/webapp/doh_resolver.h"
#include "screens/webapp/host_lookup.h"
#include "screens/webapp/proxied_response.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QTest>

using namespace std::chrono_literals;
using webapp::DnsFallback;
using webapp::LoadError;
using webapp::ProxiedResponse;

namespace {

// A screen that records what the fallback asks of it.
struct RecordingScreen {
  bool shown = true;
  QString url = QStringLiteral("http://nowhere.invalid/start");
  int connecting = 0;
  int errors = 0;
  QStringList loads;

  DnsFallback::Screen callbacks() {
    return {[this] { return shown; }, [this] { return url; },
            [this](const QString &u) { loads.append(u); }, [this] { ++connecting; },
            [this] { ++errors; }};
  }
};

// Fast waits: one or two look-ups, short pauses.
DnsFallback::Timing quickTiming() {
  DnsFallback::Timing t;
  t.lookupAttempts = 2;
  t.lookupTimeout = 1000ms;
  t.lookupPause = 10ms;
  t.retryDelay = 10ms;
  t.dohTimeout = 2000ms;
  t.proxyLookupTimeout = 500ms;
  return t;
}

QString topHost(const QString &label) {
  return label + QLatin1Char('.') + QString(deployment::googleTopDomain);
}

}  // namespace

class DnsFallbackTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;
  testsupport::RecordingHttpServer _scripted;

  QString devstack(const char *path) const { return _devstack.baseUrl() + QLatin1String(path); }

 private slots:
  void initTestCase() {
    QVERIFY(_devstack.start());
    QVERIFY(!_scripted.start().isEmpty());
  }

  void cleanup() {
    DnsFallback::setTimingForTests({});
    DnsFallback::setDohProvidersForTests({});
    _scripted.clearScripts();
    _scripted.clearRequests();
  }

  void findsTheEndOfTheHead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("end");
    QTest::newRow("head and body")
        << QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody") << qsizetype(21);
    QTest::newRow("first separator wins") << QByteArray("X\r\n\r\nY\r\n\r\n") << qsizetype(1);
    QTest::newRow("bare line feeds")
        << QByteArray("HTTP/1.1 200 OK\nA: b\n\nbody") << qsizetype(-1);
    QTest::newRow("half a separator") << QByteArray("HTTP/1.1 200 OK\r\n\r") << qsizetype(-1);
    QTest::newRow("nothing") << QByteArray() << qsizetype(-1);
  }
  void findsTheEndOfTheHead() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, end);
    QCOMPARE(ProxiedResponse::_findHeaderEnd(bytes), end);
  }

  void readsACarriedResponse_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("redirect");

    QTest::newRow("image") << QByteArray(
                                  "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\n\x89PNG")
                           << 200 << "OK"
                           << "image/png"
                           << "utf-8" << QByteArray("\x89PNG") << false;
    QTest::newRow("charset") << QByteArray(
                                    "HTTP/1.0 200 Fine\r\ncontent-type:  text/css ; "
                                    "charset=ISO-8859-1\r\n\r\nb{}")
                             << 200 << "Fine"
                             << "text/css"
                             << "ISO-8859-1" << QByteArray("b{}") << false;
    QTest::newRow("no content type")
        << QByteArray("HTTP/1.1 404 Not Found\r\nX-A: 1\r\n\r\n") << 404 << "Not Found"
        << "text/html"
        << "utf-8" << QByteArray() << false;
    QTest::newRow("later header replaces earlier")
        << QByteArray(
               "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCONTENT-TYPE: image/gif\r\n\r\n")
        << 200 << "OK"
        << "image/gif"
        << "utf-8" << QByteArray() << false;
    QTest::newRow("malformed status line")
        << QByteArray("HTP/1.1 200 OK\r\nContent-Type: image/png\r\n\r\nx") << 500 << "Unknown"
        << "image/png"
        << "utf-8" << QByteArray("x") << false;
    QTest::newRow("status without a number")
        << QByteArray("HTTP/1.1 OK\r\n\r\n") << 500 << "Unknown"
        << "text/html"
        << "utf-8" << QByteArray() << false;
    QTest::newRow("body passed as received")
        << QByteArray(
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n\r\n0\r\n\r\n")
        << 200 << "OK"
        << "text/html"
        << "utf-8" << QByteArray("3\r\nabc\r\n\r\n0\r\n\r\n") << false;
    QTest::newRow("redirect with location")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /there\r\n\r\n") << 302 << "Found"
        << "text/html"
        << "utf-8" << QByteArray() << true;
    QTest::newRow("not modified is no redirect")
        << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << 304 << "Not Modified"
        << "text/html"
        << "utf-8" << QByteArray() << false;
  }
  void readsACarriedResponse() {
    QFETCH(QByteArray, raw);
    const std::optional<ProxiedResponse> r = ProxiedResponse::parse(raw);
    QVERIFY(r);
    QTEST(r->status, "status");
    QTEST(r->reason, "reason");
    QTEST(r->mimeType, "mime");
    QTEST(r->charset, "charset");
    QTEST(r->body, "body");
    QTEST(r->isRedirect(), "redirect");
  }

  void bareLineFeedsAreNoResponse() {
    QVERIFY(!ProxiedResponse::parse("HTTP/1.1 200 OK\nContent-Type: image/png\n\nx"));
  }

  void problemHosts_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("problem");
    QTest::newRow("top domain itself") << QString(deployment::googleTopDomain) << true;
    QTest::newRow("below the top domain") << topHost(QStringLiteral("accounts")) << true;
    QTest::newRow("any letter case") << topHost(QStringLiteral("Accounts")).toUpper() << true;
    QTest::newRow("below the APIs domain")
        << QStringLiteral("fonts.") + QString(deployment::googleApisDomain) << true;
    QTest::newRow("user content anywhere") << QStringLiteral("lh3.usercontent.example") << true;
    QTest::newRow("top domain as a mere suffix")
        << QStringLiteral("not") + QString(deployment::googleTopDomain) + QStringLiteral(".example")
        << false;
    QTest::newRow("glued to the top domain")
        << QStringLiteral("evil") + QString(deployment::googleTopDomain) << false;
    QTest::newRow("other host") << QStringLiteral("example.org") << false;
  }
  void problemHosts() {
    QFETCH(QString, host);
    QTEST(DnsFallback::_isProblematicDomain(host), "problem");
  }

  // What one load error does at once, after `used` automatic reloads.
  void decidesOnALoadError_data() {
    QTest::addColumn<int>("used");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("connecting");
    QTest::addColumn<int>("errors");
    QTest::addColumn<bool>("proxy");

    const QString plain = QStringLiteral("http://nowhere.invalid/page");
    const QString problem = QStringLiteral("http://media.usercontent.test/a.png");
    QTest::newRow("main page, name not resolved")
        << 0 << true << "net::ERR_NAME_NOT_RESOLVED" << plain << 1 << 1 << 0 << false;
    QTest::newRow("main page, any letter case")
        << 0 << true << "Net::Err_Name_Not_Resolved" << plain << 1 << 1 << 0 << false;
    QTest::newRow("main page, refused")
        << 2 << true << "ERR_CONNECTION_REFUSED" << plain << 3 << 1 << 0 << false;
    QTest::newRow("main page, problem host")
        << 0 << true << "net::ERR_INTERNET_DISCONNECTED" << problem << 1 << 1 << 0 << true;
    QTest::newRow("main page, certificate error")
        << 0 << true << "net::ERR_CERT_AUTHORITY_INVALID" << plain << 0 << 0 << 1 << false;
    QTest::newRow("main page, retries used up")
        << 5 << true << "net::ERR_NAME_NOT_RESOLVED" << plain << 5 << 0 << 1 << false;
    QTest::newRow("resource on a problem host")
        << 0 << false << "net::ERR_NAME_NOT_RESOLVED" << problem << 1 << 1 << 0 << true;
    QTest::newRow("resource on another host")
        << 0 << false << "net::ERR_CONNECTION_RESET" << plain << 1 << 1 << 0 << false;
    QTest::newRow("resource, retries used up")
        << 5 << false << "net::ERR_NAME_NOT_RESOLVED" << problem << 5 << 0 << 0 << true;
    QTest::newRow("resource, other error")
        << 0 << false << "net::ERR_BLOCKED_BY_CLIENT" << problem << 0 << 0 << 0 << false;
  }
  void decidesOnALoadError() {
    QFETCH(int, used);
    QFETCH(bool, mainFrame);
    QFETCH(QString, description);
    QFETCH(QString, url);
    // Scheduled reloads stay far away; this looks at the decision alone.
    DnsFallback::Timing t = quickTiming();
    t.retryDelay = 60s;
    t.lookupTimeout = 60s;
    DnsFallback::setTimingForTests(t);
    RecordingScreen screen;
    DnsFallback fallback(screen.callbacks());
    for (int i = 0; i < used; ++i)
      fallback.onLoadError({QStringLiteral("http://other.invalid/x.js"), false,
                            QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), 0});
    QCOMPARE(fallback.retryCount(), used);
    screen.connecting = 0;

    fallback.onLoadError({url, mainFrame, description, -105});
    QTEST(fallback.retryCount(), "retries");
    QTEST(screen.connecting, "connecting");
    QTEST(screen.errors, "errors");
    QTEST(fallback.proxyActive(), "proxy");
  }

  // A main page whose name never comes back: "Connecting..." once, then every automatic reload is
  // used and the error page shows; "Retry" counts from the start again.
  void retriesUntilTheErrorPage() {
    DnsFallback::setTimingForTests(quickTiming());
    _scripted.on("GET", QStringLiteral("/resolve"), testsupport::ScriptedReply::text(500, "down"));
    DnsFallback::setDohProvidersForTests({_scripted.baseUrl() + QStringLiteral("/resolve")});
    RecordingScreen screen;
    DnsFallback fallback(screen.callbacks());
    fallback.onLoadError({screen.url, true, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), -105});
    QCOMPARE(screen.connecting, 1);
    QTRY_COMPARE_WITH_TIMEOUT(screen.errors, 1, 30000);
    QCOMPARE(fallback.retryCount(), DnsFallback::kMaxRetries);
    QVERIFY(screen.loads.isEmpty());
    // One DNS-over-HTTPS question per wait.
    QCOMPARE(_scripted.requests().size(), DnsFallback::kMaxRetries);

    fallback.resetRetries();
    fallback.onLoadError({screen.url, true, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), -105});
    QCOMPARE(screen.connecting, 2);
    QCOMPARE(fallback.retryCount(), 1);
  }

  // The name resolves over DNS-over-HTTPS only: the page is loaded again.
  void reloadsOnceTheNameResolves_data() {
    QTest::addColumn<bool>("mainFrame");
    QTest::newRow("main page") << true;
    QTest::newRow("resource reloads the screen's page") << false;
  }
  void reloadsOnceTheNameResolves() {
    QFETCH(bool, mainFrame);
    DnsFallback::setTimingForTests(quickTiming());
    DnsFallback::setDohProvidersForTests({devstack("/resolve")});
    RecordingScreen screen;
    screen.url = QStringLiteral("http://media.usercontent.test/start");
    DnsFallback fallback(screen.callbacks());
    const QString failed =
        mainFrame ? screen.url : QStringLiteral("http://media.usercontent.test/x.png");
    fallback.onLoadError({failed, mainFrame, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), -105});
    QTRY_COMPARE_WITH_TIMEOUT(screen.loads, QStringList{screen.url}, 30000);
    QCOMPARE(screen.errors, 0);
    QVERIFY(fallback.proxyActive());
  }

  void resolvesOverDoh_data() {
    QTest::addColumn<QStringList>("providers");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("address");

    // Paths of the scripted server: /down answers 500, /empty has no A record, /slow never
    // answers, /garbled is no JSON, /cname has a CNAME before its A record.
    const QString s = _scripted.baseUrl();
    const QString media = QStringLiteral("media.usercontent.test");
    QTest::newRow("first provider") << QStringList{devstack("/resolve")} << media << "127.0.0.1";
    QTest::newRow("second provider form")
        << QStringList{devstack("/dns-query")} << media << "127.0.0.1";
    QTest::newRow("first fails, second answers")
        << QStringList{s + "/down", devstack("/dns-query")} << media << "127.0.0.1";
    QTest::newRow("no A record, next provider")
        << QStringList{s + "/empty", devstack("/resolve")} << media << "127.0.0.1";
    QTest::newRow("silent provider, next provider")
        << QStringList{s + "/slow", devstack("/resolve")} << media << "127.0.0.1";
    QTest::newRow("garbled answer") << QStringList{s + "/garbled"} << media << QString();
    QTest::newRow("A record after a CNAME") << QStringList{s + "/cname"} << media << "10.1.2.3";
    QTest::newRow("nobody knows the name")
        << QStringList{devstack("/resolve"), devstack("/dns-query")}
        << QStringLiteral("unknown.example") << QString();
    QTest::newRow("no provider reachable")
        << QStringList{QStringLiteral("http://127.0.0.1:1/resolve")} << media << QString();
  }
  void resolvesOverDoh() {
    QFETCH(QStringList, providers);
    QFETCH(QString, host);
    QFETCH(QString, address);
    using testsupport::ScriptedReply;
    _scripted.on("GET", QStringLiteral("/down"), ScriptedReply::text(500, "down"));
    _scripted.on("GET", QStringLiteral("/empty"), ScriptedReply::json(200, R"({"Status":0})"));
    _scripted.on("GET", QStringLiteral("/slow"), ScriptedReply::hang());
    _scripted.on("GET", QStringLiteral("/garbled"), ScriptedReply::json(200, "{nope"));
    _scripted.on("GET", QStringLiteral("/cname"),
                 ScriptedReply::json(200, R"({"Status":0,"Answer":[)"
                                          R"({"type":5,"data":"edge.example."},)"
                                          R"({"type":1,"data":"10.1.2.3"}]})"));
    webapp::DohResolver resolver(providers);
    resolver.setProviderTimeout(1000ms);
    const auto answer = testsupport::awaitTask(resolver.resolve(host));
    QVERIFY(answer);
    QCOMPARE(answer->value_or(QString()), address);
    for (const auto &r : _scripted.requests()) {
      QCOMPARE(r.header("accept"), QByteArray("application/dns-json"));
      QCOMPARE(r.query, QStringLiteral("name=") + host + QStringLiteral("&type=A"));
    }
  }

  // The proxy's own request to the content host, found over DNS-over-HTTPS only.
  // Loopback names count as resolved, as the browser engine treats them, whatever the system
  // resolver says; other names are asked.
  void systemLookup_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("resolved");
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("a site under localhost") << "Accounts.localhost" << true;
    QTest::newRow("a name nobody knows") << "nowhere-known.test" << false;
    QTest::newRow("localhost as a label, not the zone") << "localhost.nowhere-known.test" << false;
  }
  void systemLookup() {
    QFETCH(QString, host);
    const auto lookup = testsupport::awaitTask(webapp::HostLookup::run(host, 2000ms));
    QVERIFY(lookup);
    QTEST(lookup->resolved, "resolved");
  }

  void carriesARequest_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("mime");
    QTest::newRow("image") << "/pixel.png" << true << 200 << "image/png";
    QTest::newRow("missing") << "/nothing" << true << 404 << "text/plain";
    QTest::newRow("redirect left to the engine") << "/moved" << false << 0 << QString();
    QTest::newRow("host the system resolver knows") << "localhost" << false << 0 << QString();
    QTest::newRow("not a problem host") << "127.0.0.1" << false << 0 << QString();
  }
  void carriesARequest() {
    QFETCH(QString, url);
    QFETCH(bool, answered);
    webapp::DohResolver resolver({devstack("/resolve")});
    webapp::DnsProxy proxy(&resolver, 500ms);
    const QString host = url.startsWith(u'/') ? QStringLiteral("media.usercontent.test") : url;
    const QString path = url.startsWith(u'/') ? url : QStringLiteral("/pixel.png");
    webapp::ProxyRequest request{
        "GET",
        QUrl(QStringLiteral("http://%1:%2%3?size=1").arg(host).arg(_devstack.port()).arg(path)),
        {{"User-Agent", "test"}}};
    const int before = _devstack.lineCount();
    const auto response = testsupport::awaitTask(proxy._proxyRequestViaDoh(request));
    QVERIFY(response);
    QCOMPARE(response->has_value(), answered);
    if (!answered) return;
    QTEST((*response)->status, "status");
    QTEST((*response)->mimeType, "mime");
    if ((*response)->status == 200) QCOMPARE((*response)->body.size(), 79);
    QVERIFY(proxy.dohCache().value(host).has_value());
    // The stand-in saw the request under the content host's own name.
    QTRY_VERIFY(_devstack.lines().mid(before).join(u'\n').contains(
        QStringLiteral("GET media.usercontent.test ") + path));
  }
};

VEXAL_TEST_MAIN(DnsFallbackTest)
#include "tst_dns_fallback.moc"
