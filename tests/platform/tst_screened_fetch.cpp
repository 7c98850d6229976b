// What a page can make the host fetch: the address rules, the refusals (before anything
// connects, and again at every redirect), and a plain fetch from a real server on loopback, which
// a developer build opens.

#include "platform/public_address.h"
#include "platform/screened_fetch.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

// _http records every request it gets, so a refusal can be shown to have sent nothing. _redirector
// is a raw server whose only answer is a redirect.
class ScreenedFetchTest : public QObject {
  Q_OBJECT

  RecordingHttpServer _http;
  // Answers every request with a redirect to `_redirectTo`.
  QTcpServer _redirector;
  // Set by each redirects row before its fetch.
  QByteArray _redirectTo;
  // Reset to 0 for each redirects row; each readyRead on the redirector adds one.
  int _redirectorHits = 0;

  // Each call builds a new ScreenedFetch with the given loopback permission and a 10 s request
  // limit. If the task gives no answer, an answer whose error is "no answer" is returned.
  FetchAnswer fetch(const QString &url, bool loopbackOpen) {
    FetchLimits limits;
    limits.allowLoopback = loopbackOpen;
    limits.requestLimit = std::chrono::seconds(10);
    ScreenedFetch fetcher(limits);
    const auto answer = testsupport::awaitTask(fetcher.toMemory(QUrl(url)));
    if (answer) return *answer;
    FetchAnswer none;
    none.error = QStringLiteral("no answer");
    return none;
  }

 private slots:
  void initTestCase() {
    QVERIFY(!_http.start().isEmpty());
    // The mixed-case type with a parameter is expected back from answers as "image/png".
    _http.on("GET", "/pic.png", {ScriptedReply::Kind::Answer, 200, "PNG!", "Image/PNG; q=1"});
    _http.on("GET", "/missing", ScriptedReply::text(404, "gone"));
    // Per the comment in answers, this reply announces a length longer than the body it sends.
    _http.on("GET", "/cut.png", ScriptedReply::cutShort("PNG!", "image/png"));
    QVERIFY(_redirector.listen(QHostAddress::LocalHost));
    // Each connection is read, answered with a 302 to _redirectTo and an empty body, then closed.
    connect(&_redirector, &QTcpServer::newConnection, this, [this] {
      QTcpSocket *s = _redirector.nextPendingConnection();
      connect(s, &QTcpSocket::readyRead, s, [this, s] {
        s->readAll();
        ++_redirectorHits;
        s->write("HTTP/1.1 302 Found\r\nLocation: " + _redirectTo +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
      });
    });
  }

  void publicAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<bool>("loopback");
    const struct {
      const char *address;
      bool isPublic;
      bool loopback;
    } rows[] = {{"8.8.8.8", true, false},
                {"1.1.1.1", true, false},
                {"172.32.0.1", true, false},
                {"100.128.0.1", true, false},
                {"2001:4860:4860::8888", true, false},
                {"127.0.0.1", false, true},
                {"127.8.9.10", false, true},
                {"::1", false, true},
                {"::ffff:127.0.0.1", false, true},
                {"0.0.0.0", false, false},
                {"10.1.2.3", false, false},
                {"172.16.0.1", false, false},
                {"172.31.255.255", false, false},
                {"192.168.1.1", false, false},
                {"100.64.0.1", false, false},
                {"169.254.169.254", false, false},
                {"224.0.0.251", false, false},
                {"255.255.255.255", false, false},
                {"::", false, false},
                {"fe80::1", false, false},
                {"fc00::1", false, false},
                {"fd12:3456::1", false, false},
                {"ff02::1", false, false},
                {"::ffff:10.0.0.1", false, false},
                {"::ffff:8.8.8.8", true, false}};
    // Each row is named by its address text.
    for (const auto &row : rows)
      QTest::newRow(row.address) << QString::fromLatin1(row.address) << row.isPublic
                                 << row.loopback;
  }
  void publicAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, isPublic);
    QFETCH(bool, loopback);
    const QHostAddress a(address);
    QVERIFY(!a.isNull());
    QCOMPARE(isPublicAddress(a), isPublic);
    QCOMPARE(isLoopbackAddress(a), loopback);
  }

  // Nothing connects to an address the rules close, whatever name or form leads there.
  void refusals_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loopbackOpen");
    QTest::addColumn<QString>("error");
    const QString port = QString::number(_http.baseUrl().section(u':', -1).toInt());
    QTest::newRow("loopback, closed")
        << "http://127.0.0.1:" + port + "/pic.png" << false << "127.0.0.1 is not a public address";
    QTest::newRow("localhost, closed")
        << "http://localhost:" + port + "/pic.png" << false << "localhost is not a public address";
    QTest::newRow("a name under localhost, closed")
        << "http://files.localhost:" + port + "/pic.png" << false
        << "files.localhost is not a public address";
    QTest::newRow("[::1], closed")
        << "http://[::1]:" + port + "/pic.png" << false << "::1 is not a public address";
    QTest::newRow("loopback as one number, closed")
        << "http://2130706433:" + port + "/pic.png" << false << "is not a public address";
    // From this row on, loopback is open, so each refusal comes from the private, link-local,
    // shared or multicast rule.
    QTest::newRow("private") << "http://10.0.0.1/a.png" << true
                             << "10.0.0.1 is not a public address";
    QTest::newRow("cloud metadata") << "http://169.254.169.254/latest/meta-data" << true
                                    << "169.254.169.254 is not a public address";
    QTest::newRow("shared (CGNAT)")
        << "https://100.64.1.1/a.png" << true << "100.64.1.1 is not a public address";
    QTest::newRow("multicast") << "http://224.0.0.251/a.png" << true
                               << "224.0.0.251 is not a public address";
    // Schemes other than http and https are refused with their own message, before any address is
    // looked at.
    QTest::newRow("file") << "file:///etc/passwd" << true << "not an http or https address";
    QTest::newRow("ftp") << "ftp://example.com/a.png" << true << "not an http or https address";
    QTest::newRow("data") << "data:image/png;base64,aGk=" << true << "not an http or https address";
  }
  void refusals() {
    QFETCH(QString, url);
    QFETCH(bool, loopbackOpen);
    QFETCH(QString, error);
    _http.clearRequests();
    const FetchAnswer answer = fetch(url, loopbackOpen);
    // The error is matched by contains, so only the part that names the refused host has to agree.
    QVERIFY2(answer.error.contains(error), qPrintable(answer.error));
    QVERIFY(!answer.ok());
    QVERIFY(answer.bytes.isEmpty());
    // No request reached the recording server, so the refusal happened before any connection.
    QCOMPARE(_http.requests().size(), 0);
  }

  // Every hop is screened again: a server the rules allow cannot send the fetch somewhere closed.
  void redirects_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("error");
    QTest::newRow("to cloud metadata") << QByteArray("http://169.254.169.254/latest/meta-data")
                                       << "169.254.169.254 is not a public address";
    QTest::newRow("to a private address")
        << QByteArray("http://192.168.0.1/admin") << "192.168.0.1 is not a public address";
    // A redirect to another scheme gets "redirect not followed", not the address message.
    QTest::newRow("to a file") << QByteArray("file:///etc/passwd") << "redirect not followed";
    // The recording server is on loopback; it is allowed here because redirects always fetches
    // with loopback open.
    QTest::newRow("to an allowed server") << _http.baseUrl().toLatin1() + "/pic.png"
                                          << "";
  }
  void redirects() {
    QFETCH(QByteArray, location);
    QFETCH(QString, error);
    _redirectTo = location;
    _redirectorHits = 0;
    // The redirector itself listens on loopback, so loopback must be open for the first hop. That
    // hop is always reached, so the redirector is hit exactly once.
    const FetchAnswer answer =
        fetch(QStringLiteral("http://127.0.0.1:%1/go").arg(_redirector.serverPort()), true);
    QCOMPARE(_redirectorHits, 1);
    if (!error.isEmpty()) {
      QVERIFY2(answer.error.contains(error), qPrintable(answer.error));
      QVERIFY(answer.bytes.isEmpty());
    } else {
      QVERIFY2(answer.ok(), qPrintable(answer.error));
      QCOMPARE(answer.bytes, QByteArray("PNG!"));
      // answer.url is the final address after the redirect, not the one first asked for.
      QCOMPARE(answer.url, QUrl(QString::fromLatin1(location)));
    }
  }

  void answers() {
    // Asked by name, connected to the address the name resolved to.
    const QString port = _http.baseUrl().section(u':', -1);
    const FetchAnswer found = fetch("http://localhost:" + port + "/pic.png", true);
    QVERIFY2(found.ok(), qPrintable(found.error));
    QCOMPARE(found.bytes, QByteArray("PNG!"));
    // 4 is the length of "PNG!".
    QCOMPARE(found.size, 4);
    QCOMPARE(found.contentType, QStringLiteral("image/png"));
    // The server sees the name that was asked for, not the address connected to.
    QCOMPARE(_http.requests().last().header("host"), ("localhost:" + port).toLatin1());

    const FetchAnswer missing = fetch(_http.baseUrl() + "/missing", true);
    // A 404 is a server answer, not a transport failure: error stays empty, status is 404, and
    // ok() is still false with no bytes.
    QVERIFY(missing.error.isEmpty());
    QCOMPARE(missing.status, 404);
    QVERIFY(!missing.ok());
    QVERIFY(missing.bytes.isEmpty());

    // A 200 whose body ends before the length it announced is a failure, not a smaller file.
    const FetchAnswer cut = fetch(_http.baseUrl() + "/cut.png", true);
    QVERIFY(!cut.ok());
    QVERIFY2(!cut.error.isEmpty(), "a cut body reported no error");
  }
};

VEXAL_TEST_MAIN(ScreenedFetchTest)
#include "tst_screened_fetch.moc"
