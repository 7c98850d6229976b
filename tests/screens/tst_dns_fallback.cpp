// The web app screen's name-resolution fallback without a browser view: which hosts count as
// problem hosts, the load-error decisions with a recording screen, DNS-over-HTTPS and the
// addresses it may answer against the stand-in and a scripted server, and the local relay with
// real sockets against the stand-in's hosts that only DNS-over-HTTPS knows.

#include "deployment.h"
#include "devstack_process.h"
#include "screens/webapp/dns_fallback.h"
#include "screens/webapp/dns_proxy.h"
#include "screens/webapp/doh_resolver.h"
#include "screens/webapp/host_lookup.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using webapp::DnsFallback;
using webapp::DnsProxy;
using webapp::DohPolicy;
using webapp::LoadError;

namespace {

// A screen that records what the fallback asks of it.
struct RecordingScreen {
  // Whether the screen counts as visible to the fallback; no test here changes it.
  bool shown = true;
  // The page the fallback reads as the screen's current URL, and the one it asks to load again.
  QString url = QStringLiteral("http://nowhere.invalid/start");
  // Counts how often the fallback asks the screen to show "Connecting...".
  int connecting = 0;
  // Counts how often the fallback asks for the error page.
  int errors = 0;
  // Every URL the fallback asked the screen to load, in order.
  QStringList loads;

  // The braces fill DnsFallback::Screen in the order visible, current URL, load, connecting,
  // error; the lambdas capture this, so the RecordingScreen must outlive the fallback, which each
  // test ensures by declaring the screen before it.
  DnsFallback::Screen callbacks() {
    return {[this] { return shown; }, [this] { return url; },
            [this](const QString &u) { loads.append(u); }, [this] { ++connecting; },
            [this] { ++errors; }};
  }
};

// Fast waits: one or two look-ups, short pauses.
DnsFallback::Timing quickTiming() {
  // Attempts, timeouts and pauses are cut short so a full run of automatic reloads ends well
  // inside the tests' 30-second waits.
  DnsFallback::Timing t;
  t.lookupAttempts = 2;
  t.lookupTimeout = 1000ms;
  t.lookupPause = 10ms;
  t.retryDelay = 10ms;
  t.dohTimeout = 2000ms;
  t.systemLookupLimit = 2000ms;
  t.relaySettle = 10ms;
  return t;
}

DnsFallback::Options options(const DnsFallback::Timing &timing, const QStringList &providers,
                             const DohPolicy &policy = {}) {
  DnsFallback::Options o;
  o.timing = timing;
  o.dohProviders = providers;
  o.policy = policy;
  return o;
}

// One client of the relay, collecting what it is sent.
struct RelayClient {
  std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
  QByteArray received;

  explicit RelayClient(quint16 port) {
    // Without NoProxy the socket would use the application proxy, which the relay may have
    // installed as itself, instead of going straight to the relay's port.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Data is gathered as it arrives; tests read once more after the socket closes to pick up
    // anything still buffered.
    QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(),
                     [this] { received += socket->readAll(); });
    socket->connectToHost(QHostAddress::LocalHost, port);
  }
  // True once the connection has ended from either side, or if it never came up.
  bool closed() const { return socket->state() == QAbstractSocket::UnconnectedState; }
};

QString topHost(const QString &label) {
  // Builds a name one label below the deployment's top domain, such as "accounts" plus '.' plus
  // that domain.
  return label + QLatin1Char('.') + QString(deployment::googleTopDomain);
}

}  // namespace

class DnsFallbackTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;
  // A local HTTP server whose replies each test scripts per path and whose requests it records;
  // cleanup() wipes both between tests.
  testsupport::RecordingHttpServer _scripted;
  // A loopback port where nothing listens.
  quint16 _closedPort = 0;

  QString devstack(const char *path) const { return _devstack.baseUrl() + QLatin1String(path); }
  QStringList standInProviders() const { return {devstack("/resolve"), devstack("/dns-query")}; }
  // The scripted server's port, passed as an extra allowed port so the relay may connect to it.
  quint16 scriptedPort() const { return quint16(QUrl(_scripted.baseUrl()).port()); }

  // A relay as the fallback makes one, for the stand-in's names and ports.
  std::unique_ptr<DnsProxy> makeRelay(QList<quint16> extraPorts = {}) {
    DohPolicy policy = DohPolicy::withStandIn(_devstack.port());
    policy.ports += extraPorts;
    DnsProxy::Limits limits;
    // Short limits keep every refused or stalled exchange within the tests' waits.
    limits.head = 500ms;
    limits.systemLookup = 2000ms;
    limits.dohTimeout = 2000ms;
    limits.connect = 2000ms;
    auto relay = std::make_unique<DnsProxy>(standInProviders(), policy, limits);
    // A relay that cannot listen comes back as nullptr, which callers check with QVERIFY.
    if (!relay->listen()) return nullptr;
    return relay;
  }

  QByteArray appHost() const {
    return QStringLiteral("app.usercontent.test:%1").arg(_devstack.port()).toLatin1();
  }
  QByteArray plainRequest() const {
    // An absolute-URL request, the form a client sends to an HTTP proxy; a bare path is answered
    // with 400, as relaysARequest shows.
    return "GET http://" + appHost() + "/ HTTP/1.1\r\nHost: " + appHost() + "\r\n\r\n";
  }

 private slots:
  void initTestCase() {
    // Names whose DNS-over-HTTPS answers lie where the fallback must not follow them.
    QVERIFY(_devstack.start({"--dns", "loopback.usercontent.example=127.0.0.1",
                             "--dns", "ten.usercontent.test=10.1.2.3",
                             "--dns", "corp.usercontent.test=172.20.0.5",
                             "--dns", "home.usercontent.test=192.168.1.20",
                             "--dns", "shared.usercontent.test=100.64.0.9",
                             "--dns", "linklocal.usercontent.test=169.254.169.254",
                             "--dns", "multicast.usercontent.test=224.0.0.251",
                             "--dns", "zero.usercontent.test=0.0.0.0",
                             "--dns", "broadcast.usercontent.test=255.255.255.255",
                             "--dns", "public.usercontent.test=203.0.113.7",
                             "--dns", "site.example.test=127.0.0.1"}));
    // An empty base URL means the scripted server failed to start.
    QVERIFY(!_scripted.start().isEmpty());
    // The listener is destroyed when initTestCase returns, leaving its port with nothing behind it
    // for the refused-connection rows.
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost));
    _closedPort = gone.serverPort();
  }

  void cleanup() {
    // Scripts are cleared too, so each test registers the paths it needs again.
    _scripted.clearScripts();
    _scripted.clearRequests();
  }

  void findsTheEndOfTheHead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("end");
    // The end is the index where the first "\r\n\r\n" begins: 15 characters of status line, 2 of
    // line break and 4 of "A: b" put it at 21.
    QTest::newRow("head and body")
        << QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody") << qsizetype(21);
    QTest::newRow("first separator wins") << QByteArray("X\r\n\r\nY\r\n\r\n") << qsizetype(1);
    // Only the CRLF separator counts; bare line feeds, a separator cut short or no bytes at all
    // give -1.
    QTest::newRow("bare line feeds")
        << QByteArray("HTTP/1.1 200 OK\nA: b\n\nbody") << qsizetype(-1);
    QTest::newRow("half a separator") << QByteArray("HTTP/1.1 200 OK\r\n\r") << qsizetype(-1);
    QTest::newRow("nothing") << QByteArray() << qsizetype(-1);
  }
  void findsTheEndOfTheHead() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, end);
    QCOMPARE(DnsProxy::_findHeaderEnd(bytes), end);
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
    // Matching goes by whole labels: a name that holds the top domain inside a label, or runs
    // straight into it, is no problem host.
    QTest::newRow("top domain as a mere suffix")
        << QStringLiteral("not") + QString(deployment::googleTopDomain) + QStringLiteral(".example")
        << false;
    QTest::newRow("glued to the top domain")
        << QStringLiteral("evil") + QString(deployment::googleTopDomain) << false;
    QTest::newRow("other host") << QStringLiteral("example.org") << false;
  }
  void problemHosts() {
    QFETCH(QString, host);
    // QTEST compares against the "problem" column of the current row.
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

    // plain is no problem host; problem lies under usercontent, which problemHosts shows counts as
    // a problem host on any domain.
    const QString plain = QStringLiteral("http://nowhere.invalid/page");
    const QString problem = QStringLiteral("http://media.usercontent.test/a.png");
    // The columns after the URL give the retry count, the "Connecting..." requests and the error
    // pages after this one error, and whether the relay is in.
    QTest::newRow("main page, name not resolved")
        << 0 << true << "net::ERR_NAME_NOT_RESOLVED" << plain << 1 << 1 << 0 << false;
    QTest::newRow("main page, any letter case")
        << 0 << true << "Net::Err_Name_Not_Resolved" << plain << 1 << 1 << 0 << false;
    // Starting from 2 used reloads, one more makes 3 and shows "Connecting..." once, with no error
    // page and no relay for a plain host.
    QTest::newRow("main page, refused")
        << 2 << true << "ERR_CONNECTION_REFUSED" << plain << 3 << 1 << 0 << false;
    QTest::newRow("main page, the relay reached nothing")
        << 0 << true << "net::ERR_TUNNEL_CONNECTION_FAILED" << plain << 1 << 1 << 0 << false;
    // Only a problem host brings the relay in, even for an error that is not about names.
    QTest::newRow("main page, problem host")
        << 0 << true << "net::ERR_INTERNET_DISCONNECTED" << problem << 1 << 1 << 0 << true;
    // A certificate error is not retried: it goes straight to the error page.
    QTest::newRow("main page, certificate error")
        << 0 << true << "net::ERR_CERT_AUTHORITY_INVALID" << plain << 0 << 0 << 1 << false;
    // With 5 reloads used the main page gets the error page instead of another reload; a resource
    // on a problem host still brings the relay in, with no new count.
    QTest::newRow("main page, retries used up")
        << 5 << true << "net::ERR_NAME_NOT_RESOLVED" << plain << 5 << 0 << 1 << false;
    QTest::newRow("resource on a problem host")
        << 0 << false << "net::ERR_NAME_NOT_RESOLVED" << problem << 1 << 1 << 0 << true;
    QTest::newRow("resource on another host")
        << 0 << false << "net::ERR_CONNECTION_RESET" << plain << 1 << 1 << 0 << false;
    QTest::newRow("resource, retries used up")
        << 5 << false << "net::ERR_NAME_NOT_RESOLVED" << problem << 5 << 0 << 0 << true;
    // An error outside the ones retried, on a resource, changes nothing at all.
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
    // A 60-second delay and look-up time keep scheduled reloads and look-ups from firing during
    // the test, so only the immediate decision is seen.
    t.retryDelay = 60s;
    t.lookupTimeout = 60s;
    RecordingScreen screen;
    DnsFallback fallback(screen.callbacks(), options(t, standInProviders()));
    // Each warm-up error, a name failure for a resource on a plain host, uses one automatic
    // reload, as the comparison after the loop checks.
    for (int i = 0; i < used; ++i)
      fallback.onLoadError({QStringLiteral("http://other.invalid/x.js"), false,
                            QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), 0});
    QCOMPARE(fallback.retryCount(), used);
    // Drops the "Connecting..." requests made by the warm-up, so only the last error's effect is
    // counted.
    screen.connecting = 0;

    fallback.onLoadError({url, mainFrame, description, -105});
    QTEST(fallback.retryCount(), "retries");
    QTEST(screen.connecting, "connecting");
    QTEST(screen.errors, "errors");
    QTEST(fallback.proxyActive(), "proxy");
  }

  // A resource's host that the system resolver says it does not know is a failure of the page;
  // one it answers, however late, and one it has not answered yet are not.
  void judgesAResourceHostsLookup_data() {
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<int>("retries");
    // Only a name the system resolver says it does not know costs a reload; a late answer, marked
    // timedOut, is not taken as unknown.
    QTest::newRow("unknown name") << false << false << 1;
    QTest::newRow("resolved") << true << false << 0;
    QTest::newRow("no answer yet") << false << true << 0;
  }
  void judgesAResourceHostsLookup() {
    QFETCH(bool, resolved);
    QFETCH(bool, timedOut);
    DnsFallback::Timing t = quickTiming();
    t.retryDelay = 60s;
    RecordingScreen screen;
    DnsFallback fallback(screen.callbacks(), options(t, standInProviders()));
    webapp::HostLookup lookup;
    lookup.resolved = resolved;
    lookup.timedOut = timedOut;
    fallback.onResourceHostLookup(QUrl(QStringLiteral("http://media.usercontent.test/a.png")),
                                  lookup);
    QTEST(fallback.retryCount(), "retries");
    // Each counted reload also asks for "Connecting..." once, so both compare with the same
    // column.
    QTEST(screen.connecting, "retries");
    // The relay goes in exactly when a reload was scheduled.
    QCOMPARE(fallback.proxyActive(), fallback.retryCount() > 0);
  }

  // A main page whose name never comes back: "Connecting..." once, then every automatic reload is
  // used and the error page shows; "Retry" counts from the start again.
  void retriesUntilTheErrorPage() {
    // The only DNS-over-HTTPS provider answers 500 each time, so the name never resolves.
    _scripted.on("GET", QStringLiteral("/resolve"), testsupport::ScriptedReply::text(500, "down"));
    RecordingScreen screen;
    DnsFallback fallback(screen.callbacks(), options(quickTiming(), {_scripted.baseUrl() +
                                                                     QStringLiteral("/resolve")}));
    fallback.onLoadError({screen.url, true, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), -105});
    QCOMPARE(screen.connecting, 1);
    // Thirty seconds covers every reload with quickTiming's short pauses.
    QTRY_COMPARE_WITH_TIMEOUT(screen.errors, 1, 30000);
    QCOMPARE(fallback.retryCount(), DnsFallback::kMaxRetries);
    // No page was loaded, since the name never resolved.
    QVERIFY(screen.loads.isEmpty());
    // One DNS-over-HTTPS question per wait.
    QCOMPARE(_scripted.requests().size(), DnsFallback::kMaxRetries);

    // After resetRetries the next error starts again at one reload and asks for "Connecting..."
    // once more, bringing that count to 2.
    fallback.resetRetries();
    fallback.onLoadError({screen.url, true, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), -105});
    QCOMPARE(screen.connecting, 2);
    QCOMPARE(fallback.retryCount(), 1);
  }

  // The name resolves over DNS-over-HTTPS only: the relay goes in and the page is loaded again.
  void reloadsOnceTheNameResolves_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("mainFrame");
    QTest::newRow("main page") << "http://media.usercontent.test/start" << true;
    // The reload follows the DNS-over-HTTPS answer even for a main page that is no problem host.
    QTest::newRow("main page on a host that is no problem host")
        << "http://site.example.test/start" << true;
    QTest::newRow("resource reloads the screen's page")
        << "http://media.usercontent.test/start" << false;
  }
  void reloadsOnceTheNameResolves() {
    QFETCH(QString, url);
    QFETCH(bool, mainFrame);
    RecordingScreen screen;
    screen.url = url;
    // Kept to show that the fallback puts the application proxy back when it is destroyed.
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    {
      // The fallback lives in this block so its destructor runs before the last comparison.
      DnsFallback fallback(screen.callbacks(), options(quickTiming(), standInProviders(),
                                                       DohPolicy::withStandIn(_devstack.port())));
      // For a resource the failed URL differs from the page, yet the reload asks for the screen's
      // own URL.
      const QString failed =
          mainFrame ? screen.url : QStringLiteral("http://media.usercontent.test/x.png");
      fallback.onLoadError({failed, mainFrame, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), -105});
      QTRY_COMPARE_WITH_TIMEOUT(screen.loads, QStringList{screen.url}, 30000);
      QCOMPARE(screen.errors, 0);
      QVERIFY(fallback.proxyActive());
      QVERIFY(fallback.proxy());
      // The relay is installed as the application proxy, on the relay's own port.
      QCOMPARE(QNetworkProxy::applicationProxy().port(), fallback.proxy()->port());

      // The first load after the relay went in may have gone past it: once more, not counted.
      const int retries = fallback.retryCount();
      fallback.onLoadError({screen.url, true, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), -105});
      QTRY_COMPARE_WITH_TIMEOUT(screen.loads.size(), 2, 10000);
      QCOMPARE(fallback.retryCount(), retries);
    }
    // The screen is gone: the application proxy is what it was.
    QCOMPARE(QNetworkProxy::applicationProxy(), before);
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
    // A provider answering 500, answering without an A record or staying silent past the 1-second
    // provider limit makes the resolver move on to the next one.
    QTest::newRow("first fails, second answers")
        << QStringList{s + "/down", devstack("/dns-query")} << media << "127.0.0.1";
    QTest::newRow("no A record, next provider")
        << QStringList{s + "/empty", devstack("/resolve")} << media << "127.0.0.1";
    QTest::newRow("silent provider, next provider")
        << QStringList{s + "/slow", devstack("/resolve")} << media << "127.0.0.1";
    // An answer that is not JSON, from the only provider, gives no address.
    QTest::newRow("garbled answer") << QStringList{s + "/garbled"} << media << QString();
    // The CNAME entry, of type 5, is passed over and the A record, of type 1, supplies the
    // address.
    QTest::newRow("A record after a CNAME") << QStringList{s + "/cname"} << media << "203.0.113.9";
    QTest::newRow("nobody knows the name")
        << QStringList{devstack("/resolve"), devstack("/dns-query")}
        << QStringLiteral("unknown.example") << QString();
    // A provider that cannot be reached gives no address instead of failing the task.
    QTest::newRow("no provider reachable")
        << QStringList{QStringLiteral("http://127.0.0.1:1/resolve")} << media << QString();
  }
  void resolvesOverDoh() {
    QFETCH(QStringList, providers);
    QFETCH(QString, host);
    QFETCH(QString, address);
    using testsupport::ScriptedReply;
    // Paths are registered anew for every row because cleanup() clears them.
    _scripted.on("GET", QStringLiteral("/down"), ScriptedReply::text(500, "down"));
    _scripted.on("GET", QStringLiteral("/empty"), ScriptedReply::json(200, "{\"Status\":0}"));
    _scripted.on("GET", QStringLiteral("/slow"), ScriptedReply::hang());
    _scripted.on("GET", QStringLiteral("/garbled"), ScriptedReply::json(200, "{nope"));
    _scripted.on("GET", QStringLiteral("/cname"),
                 ScriptedReply::json(200,
                                     "{\"Status\":0,\"Answer\":["
                                     "{\"type\":5,\"data\":\"edge.example.\"},"
                                     "{\"type\":1,\"data\":\"203.0.113.9\"}]}"));
    webapp::DohResolver resolver(providers, DohPolicy::withStandIn(_devstack.port()));
    resolver.setProviderTimeout(1000ms);
    // A false outer result fails the row; value_or maps a missing address to an empty string so it
    // matches the QString() rows.
    const auto answer = testsupport::awaitTask(resolver.resolve(host));
    QVERIFY(answer);
    QCOMPARE(answer->value_or(QString()), address);
    // Only requests that reached the scripted server are checked: each must ask for the JSON form
    // and carry the name and record type A in its query.
    for (const auto &r : _scripted.requests()) {
      QCOMPARE(r.header("accept"), QByteArray("application/dns-json"));
      QCOMPARE(r.query, QStringLiteral("name=") + host + QStringLiteral("&type=A"));
    }
  }

  // Answers that would point the engine into this machine or its network are not followed. The
  // stand-in's own names may point at loopback, and only when the developer setting says so.
  void refusesAnswersOutsideThePublicNetwork_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("standIn");
    QTest::addColumn<QString>("address");
    QTest::newRow("loopback") << "media.usercontent.test" << false << QString();
    QTest::newRow("loopback, stand-in name, developer setting")
        << "media.usercontent.test" << true << "127.0.0.1";
    QTest::newRow("loopback, other name, developer setting")
        << "loopback.usercontent.example" << true << QString();
    QTest::newRow("private 10/8") << "ten.usercontent.test" << true << QString();
    QTest::newRow("private 172.16/12") << "corp.usercontent.test" << true << QString();
    QTest::newRow("private 192.168/16") << "home.usercontent.test" << true << QString();
    QTest::newRow("shared 100.64/10") << "shared.usercontent.test" << true << QString();
    QTest::newRow("link-local") << "linklocal.usercontent.test" << true << QString();
    QTest::newRow("multicast") << "multicast.usercontent.test" << true << QString();
    QTest::newRow("unspecified") << "zero.usercontent.test" << true << QString();
    QTest::newRow("broadcast") << "broadcast.usercontent.test" << true << QString();
    // A public address passes with the default policy.
    QTest::newRow("public") << "public.usercontent.test" << false << "203.0.113.7";
  }
  void refusesAnswersOutsideThePublicNetwork() {
    QFETCH(QString, host);
    QFETCH(bool, standIn);
    QFETCH(QString, address);
    webapp::DohResolver resolver(standInProviders(),
                                 standIn ? DohPolicy::withStandIn(_devstack.port()) : DohPolicy{});
    const auto answer = testsupport::awaitTask(resolver.resolve(host));
    QVERIFY(answer);
    QCOMPARE(answer->value_or(QString()), address);
  }

  // Loopback names count as resolved, as the browser engine treats them, whatever the system
  // resolver says; other names are asked.
  void systemLookup_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<bool>("timedOut");
    // Names equal to localhost or ending in .localhost count as resolved in any letter case;
    // localhost as a leading label does not.
    QTest::newRow("localhost") << "localhost" << 2000 << true << false;
    QTest::newRow("a site under localhost") << "Accounts.localhost" << 2000 << true << false;
    QTest::newRow("a name nobody knows") << "nowhere-known.test" << 2000 << false << false;
    QTest::newRow("localhost as a label, not the zone")
        << "localhost.nowhere-known.test" << 2000 << false << false;
    // A limit of 0 ms leaves no time for an answer, so the result is timedOut, not an unknown
    // name.
    QTest::newRow("no time to answer is not an unknown name")
        << "nowhere-known.test" << 0 << false << true;
  }
  void systemLookup() {
    QFETCH(QString, host);
    QFETCH(int, limitMs);
    const auto lookup =
        testsupport::awaitTask(webapp::HostLookup::run(host, std::chrono::milliseconds(limitMs)));
    QVERIFY(lookup);
    QTEST(lookup->resolved, "resolved");
    QTEST(lookup->timedOut, "timedOut");
  }

  // What the relay makes of one client's request: where it connects, and what the client gets.
  void relaysARequest_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expect");  // what the answer starts with
    QTest::addColumn<QString>("hostSees");   // a line the stand-in logs, when it is reached
    QTest::addColumn<bool>("overDoh");       // the host's address came over DNS-over-HTTPS

    const QByteArray port = QByteArray::number(_devstack.port());
    const QByteArray app = appHost();
    const QByteArray media = "media.usercontent.test:" + port;
    QTest::newRow("plain http to a host only DNS-over-HTTPS knows")
        << plainRequest() << QByteArray("HTTP/1.1 200 OK") << "GET app.usercontent.test / 200"
        << true;
    // The relay answers CONNECT with "200 Connection Established" and then passes the tunnelled
    // request through, so the client sees both responses back to back.
    QTest::newRow("tunnel to a host only DNS-over-HTTPS knows")
        << QByteArray("CONNECT " + media + " HTTP/1.1\r\nHost: " + media +
                      "\r\n\r\nGET /pixel.png HTTP/1.1\r\nHost: " + media +
                      "\r\nConnection: close\r\n\r\n")
        << QByteArray("HTTP/1.1 200 Connection Established\r\n\r\nHTTP/1.1 200 OK")
        << "GET media.usercontent.test /pixel.png 200" << true;
    // localhost is answered by the system resolver, so nothing is asked over DNS-over-HTTPS.
    QTest::newRow("host the system resolver knows")
        << QByteArray("GET http://localhost:" + port + "/ HTTP/1.1\r\nHost: localhost:" + port +
                      "\r\n\r\n")
        << QByteArray("HTTP/1.1 200 OK") << "GET localhost / 200" << false;
    // The 8-byte JSON body after the head must reach the host along with it.
    QTest::newRow("a body goes along")
        << QByteArray("POST http://" + media + "/cors HTTP/1.1\r\nHost: " + media +
                      "\r\nOrigin: http://" + app +
                      "\r\nContent-Type: application/json\r\nContent-Length: 8\r\n\r\n{\"a\":1}\n")
        << QByteArray("HTTP/1.1 200 OK") << "POST media.usercontent.test /cors 200" << true;
    // Port 8080 is not among the allowed ports, so the CONNECT is refused with 403 before any
    // connection is made.
    QTest::newRow("not a web port")
        << QByteArray("CONNECT media.usercontent.test:8080 HTTP/1.1\r\n\r\n")
        << QByteArray("HTTP/1.1 403") << QString() << false;
    QTest::newRow("answer on loopback for a name not the stand-in's")
        << QByteArray("CONNECT loopback.usercontent.example:" + port + " HTTP/1.1\r\n\r\n")
        << QByteArray("HTTP/1.1 502") << QString() << false;
    QTest::newRow("tunnel to a name nobody knows")
        << QByteArray("CONNECT nowhere.usercontent.test:" + port + " HTTP/1.1\r\n\r\n")
        << QByteArray("HTTP/1.1 502") << QString() << false;
    // For plain HTTP to an unresolvable name the relay closes without sending anything, unlike the
    // 502 a tunnel gets.
    QTest::newRow("plain http to a name nobody knows: no answer at all")
        << QByteArray("GET http://nowhere.usercontent.test:" + port + "/ HTTP/1.1\r\n\r\n")
        << QByteArray() << QString() << false;
    // A request with a bare path is not a proxy request and is answered with 400.
    QTest::newRow("not a proxy request") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n")
                                         << QByteArray("HTTP/1.1 400") << QString() << false;
    // A head the host might read otherwise than the relay is refused before the name is looked
    // up: fields not of the rules, more than one body length.
    const QByteArray nowhere = "http://nowhere.usercontent.test:" + port + "/";
    QTest::newRow("a field name that is no token")
        << QByteArray("GET " + nowhere + " HTTP/1.1\r\nAcce/pt: */*\r\n\r\n")
        << QByteArray("HTTP/1.1 400") << QString() << false;
    // A line starting with a space continues the previous field; such folding is refused.
    QTest::newRow("a folded field")
        << QByteArray("GET " + nowhere + " HTTP/1.1\r\nX-A: 1\r\n Host: b\r\n\r\n")
        << QByteArray("HTTP/1.1 400") << QString() << false;
    QTest::newRow("two body lengths")
        << QByteArray("POST " + nowhere +
                      " HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 8\r\n\r\n{\"a\":1}\n")
        << QByteArray("HTTP/1.1 400") << QString() << false;
    // An https URL must come through CONNECT; sent as a plain request it gets 400.
    QTest::newRow("https asked without a tunnel")
        << QByteArray("GET https://" + media + "/pixel.png HTTP/1.1\r\n\r\n")
        << QByteArray("HTTP/1.1 400") << QString() << false;
  }
  void relaysARequest() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expect);
    QFETCH(QString, hostSees);
    QFETCH(bool, overDoh);
    // The stand-in's port stands for the web's ports here, for every name.
    const auto relay = makeRelay({_devstack.port()});
    QVERIFY(relay);
    const int before = _devstack.lineCount();
    RelayClient client(relay->port());
    client.socket->write(request);
    // The relay (or the host behind it) ends every exchange by closing.
    QTRY_VERIFY_WITH_TIMEOUT(client.closed(), 10000);
    // Collects bytes that arrived together with the close.
    client.received += client.socket->readAll();
    QVERIFY2(client.received.startsWith(expect), client.received.left(200).constData());
    // startsWith with an empty prefix always holds, so the silent row checks for emptiness
    // separately.
    if (expect.isEmpty()) QVERIFY(client.received.isEmpty());
    if (!hostSees.isEmpty())
      QTRY_VERIFY(_devstack.lines().mid(before).join(u'\n').contains(hostSees));
    // localhost, answered by the system resolver, stays out of the DNS-over-HTTPS cache; a name
    // resolved over DNS-over-HTTPS adds exactly one entry to this fresh relay's cache.
    QCOMPARE(relay->dohCache().contains(QStringLiteral("localhost")), false);
    if (overDoh) QCOMPARE(relay->dohCache().size(), 1);
  }

  // Whatever a client does, the relay lets go of both its sockets; after many of each, a normal
  // request is still served.
  void freesSocketsOnEveryPath_data() {
    QTest::addColumn<QByteArray>("send");
    QTest::addColumn<QByteArray>("waitFor");  // the client closes once it has this (or at once)
    QTest::addColumn<bool>("clientCloses");   // otherwise the relay must close
    QTest::addColumn<int>("hostMustSee");     // requests the scripted host receives before

    const QByteArray port = QByteArray::number(_devstack.port());
    const QByteArray app = appHost();
    const QByteArray closedPort = QByteArray::number(_closedPort);
    const QByteArray slowHost = "app.usercontent.test:" + QByteArray::number(scriptedPort());
    const QByteArray tunnel = "CONNECT " + app + " HTTP/1.1\r\n\r\n";
    // Each row is sent by 40 clients at once; the last field counts the requests per client that
    // must reach the scripted host.
    QTest::newRow("closes at once") << QByteArray() << QByteArray() << true << 0;
    QTest::newRow("half a head, then closes")
        << QByteArray("GET http://" + app + "/ HTTP/1.1\r\nHost: a") << QByteArray() << true << 0;
    QTest::newRow("head never ends")
        << QByteArray("GET http://" + app + "/ HTTP/1.1\r\n") << QByteArray() << false << 0;
    // Bytes that end in a blank line but are not shaped as a request.
    QTest::newRow("garbage") << QByteArray("\x16\x03\x01\x02\x7f hello\r\n\r\n") << QByteArray()
                             << false << 0;
    // A head of 70000 bytes with no separator at all; the relay must end the connection on its
    // own.
    QTest::newRow("oversized head") << QByteArray(70000, 'a') << QByteArray() << false << 0;
    // A chunked body is not relayed; the relay must end the connection.
    QTest::newRow("chunked body") << QByteArray("POST http://" + app +
                                                "/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                  << QByteArray() << false << 0;
    // Eight bytes follow a declared length of 2.
    QTest::newRow("body longer than declared")
        << QByteArray("POST http://" + app + "/ HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcdefgh")
        << QByteArray() << false << 0;
    QTest::newRow("port other than the web's")
        << QByteArray("CONNECT app.usercontent.test:8443 HTTP/1.1\r\n\r\n") << QByteArray() << false
        << 0;
    // makeRelay allows _closedPort, but nothing listens there, so the connection to the host
    // fails.
    QTest::newRow("host refuses the connection")
        << QByteArray("CONNECT app.usercontent.test:" + closedPort + " HTTP/1.1\r\n\r\n")
        << QByteArray() << false << 0;
    QTest::newRow("name nobody knows")
        << QByteArray("GET http://nowhere.usercontent.test:" + port + "/ HTTP/1.1\r\n\r\n")
        << QByteArray() << false << 0;
    // The client holds the tunnel until it has the 200, then abort() ends it.
    QTest::newRow("tunnel, then the client leaves")
        << tunnel << QByteArray("HTTP/1.1 200 Connection Established\r\n\r\n") << true << 0;
    QTest::newRow("tunnel, then the host leaves")
        << QByteArray(tunnel + "GET / HTTP/1.1\r\nHost: " + app + "\r\nConnection: close\r\n\r\n")
        << QByteArray() << false << 0;
    // /slow never answers; the request must reach the host once per client before the clients
    // abort, after which both sockets of each exchange must go.
    QTest::newRow("slow host, the client gives up")
        << QByteArray("GET http://" + slowHost + "/slow HTTP/1.1\r\nHost: " + slowHost + "\r\n\r\n")
        << QByteArray() << true << 1;
  }
  void freesSocketsOnEveryPath() {
    QFETCH(QByteArray, send);
    QFETCH(QByteArray, waitFor);
    QFETCH(bool, clientCloses);
    QFETCH(int, hostMustSee);
    constexpr int kRepeats = 40;
    // /slow is registered again because cleanup() clears scripts.
    _scripted.on("GET", QStringLiteral("/slow"), testsupport::ScriptedReply::hang());
    // Both the scripted server's port and the closed port are allowed, so those rows get past the
    // port check.
    const auto relay = makeRelay({scriptedPort(), _closedPort});
    QVERIFY(relay);
    QSignalSpy accepted(relay.get(), &DnsProxy::connectionAccepted);

    std::vector<std::unique_ptr<RelayClient>> clients;
    for (int i = 0; i < kRepeats; ++i) {
      clients.push_back(std::make_unique<RelayClient>(relay->port()));
      if (!send.isEmpty()) clients.back()->socket->write(send);
    }
    // Waits until each client has been closed by the relay or, on rows where the client closes,
    // has received waitFor while still connected.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(clients.begin(), clients.end(),
                    [&](const auto &c) {
                      return c->closed() || (clientCloses && c->received.startsWith(waitFor) &&
                                             c->socket->state() == QAbstractSocket::ConnectedState);
                    }),
        20000);
    // The relay must have accepted all 40 clients before the counters are checked.
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), kRepeats, 20000);
    if (hostMustSee > 0)
      QTRY_COMPARE_WITH_TIMEOUT(_scripted.requests().size(), kRepeats * hostMustSee, 20000);
    for (const auto &c : clients) {
      if (!clientCloses) QVERIFY(c->closed());
      QVERIFY2(c->received.startsWith(waitFor), c->received.left(200).constData());
      // abort() drops the client side at once on every row, including those where the relay
      // already closed.
      c->socket->abort();
    }
    // Both counters must fall to zero: no exchange and no socket of either side may stay behind.
    QTRY_COMPARE_WITH_TIMEOUT(relay->openConnections(), 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(relay->openSockets(), 0, 20000);

    // After 40 broken exchanges the relay must still serve a normal request end to end.
    RelayClient normal(relay->port());
    normal.socket->write(plainRequest());
    QTRY_VERIFY_WITH_TIMEOUT(normal.closed(), 10000);
    normal.received += normal.socket->readAll();
    QVERIFY2(normal.received.startsWith("HTTP/1.1 200 OK"), normal.received.left(200).constData());
  }

  // The relay gives the application proxy back when it retires. The engine still comes once more
  // on the old setting and tunnels opened before go on: it serves on as a plain relay, and goes
  // when its grace time is over, the engine has come again and the last connection has ended.
  void retiresWithoutBreakingTheEngine() {
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    DohPolicy policy = DohPolicy::withStandIn(_devstack.port());
    policy.ports.append(_devstack.port());
    DnsProxy::Limits limits;
    // A grace time of 300 ms lets the test see the relay stop listening quickly.
    limits.grace = 300ms;
    // QPointer turns null once the relay deletes itself, which the last check waits for.
    QPointer<DnsProxy> relay = new DnsProxy(standInProviders(), policy, limits);
    QVERIFY(relay->listen());
    // install() makes the relay the application proxy, as the next two checks show.
    relay->install();
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    QCOMPARE(QNetworkProxy::applicationProxy().port(), relay->port());

    const QByteArray known = "localhost:" + QByteArray::number(_devstack.port());
    RelayClient open(relay->port());
    open.socket->write("CONNECT " + known + " HTTP/1.1\r\n\r\n");
    // The tunnel is open before the relay retires.
    QTRY_VERIFY(open.received.startsWith("HTTP/1.1 200"));
    relay->retire();
    // retire() puts the previous application proxy back at once.
    QCOMPARE(QNetworkProxy::applicationProxy(), before);

    RelayClient late(relay->port());
    // A plain request for a host the system knows is still relayed after retiring.
    late.socket->write("GET http://" + known + "/ HTTP/1.1\r\nHost: " + known + "\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(late.closed(), 10000);
    QVERIFY2(late.received.startsWith("HTTP/1.1 200 OK"), late.received.left(200).constData());
    RelayClient dohOnly(relay->port());
    dohOnly.socket->write(plainRequest());
    QTRY_VERIFY_WITH_TIMEOUT(dohOnly.closed(), 10000);
    // After retiring, a name only DNS-over-HTTPS knows gets no answer at all.
    QCOMPARE(dohOnly.received, QByteArray());

    // The tunnel opened before outlives the grace time; the relay waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(!relay->listening(), 10000);
    // The relay has stopped listening after the grace time but stays alive while the tunnel is
    // open.
    QVERIFY(relay);
    open.socket->disconnectFromHost();
    // Ending the last tunnel lets the relay delete itself.
    QTRY_VERIFY(!relay);
  }
};

VEXAL_TEST_MAIN(DnsFallbackTest)
#include "tst_dns_fallback.moc"
