/*
 * Tests the PC side's relay WebSocket: building socket and phone page addresses, room ids, the
 * upgrade request it sends, and how the opening ends against a raw TCP server that plays back
 * scripted answers. Later tests check framing on an open socket: frames arriving together with the
 * answer, a protocol fault answered with a close frame, traffic with Qt's own WebSocket server in
 * plain and TLS form, the incoming size cap and a client-side close. attempt() turns each opening
 * into one string, "open", the refusal's text or "unreachable: " plus the reason, so data rows can
 * compare outcomes directly. The connect and answer limits are static members of RelaySocket
 * shared by every test, which is why init() resets them before each one.
 */
#include "studio/phone/connect_relay_socket.h"
#include "studio/phone/relay_urls.h"
#include "support/await_task.h"
#include "support/test_certificate.h"
#include "support/test_environment.h"

#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <qcoro/qcorotask.h>

namespace {

// A raw server for the opening: records the request head and answers with scripted bytes, in
// which "%ACCEPT%" stands for the correct Sec-WebSocket-Accept of the request's key.
class ScriptedUpgradeServer : public QObject {
  Q_OBJECT
 public:
  // answer writes the scripted bytes, hang reads the head and never replies, and cut aborts the
  // connection as soon as the head is complete.
  enum class Mode { answer, hang, cut };
  Mode mode = Mode::answer;
  QByteArray answer;
  // Holds one entry per connection whose head reached the blank line, without the terminating
  // CRLFCRLF.
  QList<QByteArray> heads;
  QByteArray afterHead;  // what the client sent after its request (frames)
  QTcpServer server;
  QList<QTcpSocket *> sockets;

  ScriptedUpgradeServer() {
    server.listen(QHostAddress::LocalHost);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      QTcpSocket *s = server.nextPendingConnection();
      sockets.append(s);
      // Each connection gets its own buffer and flag. They sit in shared_ptr so the copies
      // captured by the readyRead lambda all see one state.
      auto buffer = std::make_shared<QByteArray>();
      auto headDone = std::make_shared<bool>(false);
      connect(s, &QTcpSocket::readyRead, s, [=, this] {
        if (*headDone) {
          afterHead += s->readAll();
          return;
        }
        *buffer += s->readAll();
        // The head ends at the first blank line. Until it appears, reads only accumulate, so a
        // head split across packets is still seen whole.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        *headDone = true;
        const QByteArray head = buffer->left(end);
        heads.append(head);
        // Anything after the blank line belongs to frames the client sent right away, so it is
        // kept rather than dropped.
        afterHead += buffer->mid(end + 4);
        if (mode == Mode::hang) return;
        if (mode == Mode::cut) {
          s->abort();
          return;
        }
        QByteArray key;
        // "sec-websocket-key:" is 18 characters, so mid(18) leaves the value. trimmed() removes
        // the leading space and the \r left over from splitting on \n alone.
        for (const QByteArray &line : head.split('\n'))
          if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
        QByteArray out = answer;
        // Answers that must be valid get the correct accept value for this request's key. Answers
        // without the marker go out unchanged.
        out.replace("%ACCEPT%", webSocketAccept(key));
        s->write(out);
      });
    });
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
  // By default the room is "room", the role is pc and the token is "tok".
  QUrl uri(const QString &room = QStringLiteral("room")) const {
    return relaySocketUri(base(), room, QStringLiteral("pc"), QStringLiteral("tok"));
  }
};

// The smallest successful upgrade answer. Tests append frame bytes to it to send data in the same
// packet.
const QByteArray kUpgrade =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: %ACCEPT%\r\n\r\n";

// Runs the opening and tells how it ended: "open", "RelayRefused(n)" or "unreachable: why".
QString attempt(const QUrl &uri, std::unique_ptr<RelaySocket> *socket = nullptr) {
  // Only the two relay exception types are mapped to outcomes. An opening that neither succeeds
  // nor throws one of them leaves outcome empty.
  QString outcome;
  auto task = [&]() -> QCoro::Task<> {
    try {
      auto s = co_await connectRelaySocket(uri);
      outcome = QStringLiteral("open");
      if (socket) *socket = std::move(s);
    } catch (const RelayRefused &e) {
      outcome = e.text();
    } catch (const RelayUnreachable &e) {
      outcome = QStringLiteral("unreachable: ") + e.text();
    }
  };
  testsupport::awaitOrFail(task());
  return outcome;
}

// A nullopt here is how the tests detect that the socket has ended, cleanly or with an
// errorText().
std::optional<RelaySocket::Message> next(RelaySocket &s) {
  return testsupport::awaitOrFail(s.nextMessage());
}

// Qt's own WebSocket server as the relay, with our socket opened to it.
struct QtServerAndSocket {
  QWebSocketServer server{QStringLiteral("relay"), QWebSocketServer::NonSecureMode};
  QPointer<QWebSocket> peer;
  std::unique_ptr<RelaySocket> socket;

  // The newConnection handler is connected before attempt(), and success also requires waiting
  // until the server side has produced its peer. The socket URL carries no token.
  bool open() {
    if (!server.listen(QHostAddress::LocalHost)) return false;
    QObject::connect(&server, &QWebSocketServer::newConnection, &server,
                     [this] { peer = server.nextPendingConnection(); });
    const QUrl uri = relaySocketUri(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()),
                                    QStringLiteral("room"), QStringLiteral("pc"));
    return attempt(uri, &socket) == u"open" && QTest::qWaitFor([this] { return !peer.isNull(); });
  }
};

}  // namespace

class RelaySocketTest : public QObject {
  Q_OBJECT

 private slots:
  // refusals() and unreachable() shorten answerLimit. Since the limits are static, they would
  // otherwise carry over into later tests.
  void init() {
    RelaySocket::connectLimit = std::chrono::seconds(20);
    RelaySocket::answerLimit = std::chrono::seconds(20);
  }

  // The rows show that the socket URL keeps only the scheme, host and port of the base, with http
  // mapped to ws and every other scheme to wss. The phone page URL appends /r/<room> to the base
  // text verbatim, query included.
  void addresses_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QVariant>("token");
    QTest::addColumn<QString>("socketUri");
    QTest::addColumn<QString>("phonePage");
    QTest::newRow("http with port") << "http://127.0.0.1:47821" << QVariant("tok")
                                    << "ws://127.0.0.1:47821/ws/r00m?role=pc&token=tok"
                                    << "http://127.0.0.1:47821/r/r00m";
    QTest::newRow("https without port") << "https://relay.example" << QVariant("tok")
                                        << "wss://relay.example/ws/r00m?role=pc&token=tok"
                                        << "https://relay.example/r/r00m";
    QTest::newRow("base path and query dropped")
        << "https://relay.example:8443/base?x=1" << QVariant()
        << "wss://relay.example:8443/ws/r00m?role=pc"
        << "https://relay.example:8443/base?x=1/r/r00m";
    QTest::newRow("other schemes are encrypted")
        << "ftp://h" << QVariant() << "wss://h/ws/r00m?role=pc"
        << "ftp://h/r/r00m";
    // The token is percent-encoded as UTF-8. é becomes %C3%A9, and +, &, =, space and / are
    // escaped so they cannot split the query.
    QTest::newRow("token is encoded") << "http://h:1" << QVariant(QString::fromUtf8("a+b&c=d é/"))
                                      << "ws://h:1/ws/r00m?role=pc&token=a%2Bb%26c%3Dd%20%C3%A9%2F"
                                      << "http://h:1/r/r00m";
  }

  void addresses() {
    QFETCH(QString, base);
    QFETCH(QVariant, token);
    QFETCH(QString, socketUri);
    QFETCH(QString, phonePage);
    // An invalid QVariant in a row stands for no token. The socket URL then has no token item at
    // all.
    const std::optional<QString> t =
        token.isValid() ? std::optional(token.toString()) : std::nullopt;
    const QUrl uri = relaySocketUri(base, QStringLiteral("r00m"), QStringLiteral("pc"), t);
    QCOMPARE(uri.toString(QUrl::FullyEncoded), socketUri);
    QCOMPARE(phonePageUrl(base, QStringLiteral("r00m")), phonePage);
  }

  void roomIds() {
    // 200 ids must each be 32 lowercase hex digits and all differ, so the set size must reach 200.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
      const QString id = newRoomId();
      QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
      seen.insert(id);
    }
    QCOMPARE(seen.size(), 200);
  }

  // The opening request carries exactly the upgrade headers, to the socket URL's address.
  void openingRequest() {
    ScriptedUpgradeServer server;
    server.answer = kUpgrade;
    QCOMPARE(attempt(server.uri(QStringLiteral("abc"))), QStringLiteral("open"));
    QCOMPARE(server.heads.size(), 1);
    const QList<QByteArray> lines = server.heads.first().split('\n');
    QCOMPARE(lines.first().trimmed(), QByteArray("GET /ws/abc?role=pc&token=tok HTTP/1.1"));
    QMap<QByteArray, QByteArray> headers;
    // Each line after the request line is split at its first colon. Names are lowercased into a
    // QMap, so keys() comes out sorted, and comparing the keys demands exactly these five headers
    // with nothing extra.
    for (const QByteArray &line : lines.mid(1)) {
      const qsizetype colon = line.indexOf(':');
      headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    QCOMPARE(headers.keys(), (QList<QByteArray>{"connection", "host", "sec-websocket-key",
                                                "sec-websocket-version", "upgrade"}));
    QCOMPARE(headers["host"], "127.0.0.1:" + QByteArray::number(server.server.serverPort()));
    QCOMPARE(headers["connection"], QByteArray("Upgrade"));
    QCOMPARE(headers["upgrade"], QByteArray("websocket"));
    QCOMPARE(headers["sec-websocket-version"], QByteArray("13"));
    // A 16-byte nonce in base64 takes 24 characters: ceil(16 / 3) = 6 groups of 4, the last
    // padded.
    QCOMPARE(headers["sec-websocket-key"].size(), 24);
    QCOMPARE(QByteArray::fromBase64(headers["sec-websocket-key"]).size(), 16);
  }

  void refusals_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("outcome");
    // The status line alone decides: a 302 with a Location, and even a 200 with a body, count as
    // refusals because they are not 101.
    QTest::newRow("403") << QByteArray(
                                "HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\n\r\nforbidden")
                         << "RelayRefused(403)";
    QTest::newRow("404 without body length")
        << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n") << "RelayRefused(404)";
    QTest::newRow("redirect is a refusal")
        << QByteArray(
               "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/ws/x\r\nContent-Length: "
               "0\r\n\r\n")
        << "RelayRefused(302)";
    QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
                         << "RelayRefused(200)";
    // The body declares 100 bytes but only 4 arrive, and the outcome must still be the refusal
    // rather than a timeout.
    QTest::newRow("500, body arriving late")
        << QByteArray("HTTP/1.1 500 Oops\r\nContent-Length: 100\r\n\r\npart")
        << "RelayRefused(500)";
  }

  void refusals() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, outcome);
    // A short answer limit keeps rows whose body never completes from stalling the test.
    RelaySocket::answerLimit = std::chrono::milliseconds(500);
    ScriptedUpgradeServer server;
    server.answer = answer;
    QCOMPARE(attempt(server.uri()), outcome);
    QCOMPARE(server.heads.size(), 1);  // a redirect is never followed
  }

  void unreachable_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("why");
    // why is a fragment the error text must contain. Timeouts, cuts, accept and header checks and
    // malformed status lines each report a different reason.
    QTest::newRow("never answers")
        << int(ScriptedUpgradeServer::Mode::hang) << QByteArray() << "in time";
    QTest::newRow("cut before answering")
        << int(ScriptedUpgradeServer::Mode::cut) << QByteArray() << "before the answer";
    QTest::newRow("wrong accept")
        << int(ScriptedUpgradeServer::Mode::answer)
        << QByteArray(
               "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")
        << "Accept";
    QTest::newRow("no accept")
        << int(ScriptedUpgradeServer::Mode::answer)
        << QByteArray("HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n")
        << "Accept";
    QTest::newRow("no upgrade header")
        << int(ScriptedUpgradeServer::Mode::answer)
        << QByteArray(
               "HTTP/1.1 101 OK\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: %ACCEPT%\r\n\r\n")
        << "upgrade";
    QTest::newRow("extension not asked for")
        << int(ScriptedUpgradeServer::Mode::answer)
        << QByteArray(
               "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: %ACCEPT%\r\nSec-WebSocket-Extensions: "
               "permessage-deflate\r\n\r\n")
        << "extension";
    QTest::newRow("not HTTP") << int(ScriptedUpgradeServer::Mode::answer)
                              << QByteArray("hello\r\n\r\n") << "malformed";
    QTest::newRow("status with a sign") << int(ScriptedUpgradeServer::Mode::answer)
                                        << QByteArray("HTTP/1.1 +12 X\r\n\r\n") << "malformed";
    // The explicit length of 18 keeps the NUL and the byte after it inside the answer instead of
    // ending the literal there.
    QTest::newRow("status cut by a NUL")
        << int(ScriptedUpgradeServer::Mode::answer) << QByteArray("HTTP/1.1 1\0\x30 X\r\n\r\n", 18)
        << "malformed";
    // The head never reaches a blank line, and this row expects that to end as unreachable before
    // the answer.
    QTest::newRow("endless head") << int(ScriptedUpgradeServer::Mode::answer)
                                  << QByteArray("HTTP/1.1 101 OK\r\nX: ") + QByteArray(20000, 'x')
                                  << "before the answer";
  }

  void unreachable() {
    QFETCH(int, mode);
    QFETCH(QByteArray, answer);
    QFETCH(QString, why);
    // With a 300 ms answer limit every row must finish well within the 5 s the test allows.
    RelaySocket::answerLimit = std::chrono::milliseconds(300);
    ScriptedUpgradeServer server;
    server.mode = ScriptedUpgradeServer::Mode(mode);
    server.answer = answer;
    QElapsedTimer clock;
    clock.start();
    const QString outcome = attempt(server.uri());
    QVERIFY2(outcome.startsWith(QLatin1String("unreachable: ")) && outcome.contains(why),
             qPrintable(outcome));
    QVERIFY(clock.elapsed() < 5000);
  }

  void nobodyListening() {
    // The port comes from testsupport::freeLoopbackPort() and nothing is listening on it, so the
    // connection itself fails.
    const QUrl uri =
        relaySocketUri(QStringLiteral("http://127.0.0.1:%1").arg(testsupport::freeLoopbackPort()),
                       QStringLiteral("r"), QStringLiteral("pc"));
    QVERIFY(attempt(uri).startsWith(QLatin1String("unreachable: ")));
  }

  // Frames that arrive in the same packet as the opening answer are not lost.
  void framesRightAfterTheAnswer() {
    ScriptedUpgradeServer server;
    // 0x81 is a final text frame and 0x02 an unmasked length of 2, followed by "hi". 0x82 is a
    // final binary frame and 0x03 a length of 3, followed by "bin".
    server.answer =
        kUpgrade + QByteArray::fromHex("8102") + "hi" + QByteArray::fromHex("8203") + "bin";
    std::unique_ptr<RelaySocket> socket;
    QCOMPARE(attempt(server.uri(), &socket), QStringLiteral("open"));
    auto first = next(*socket);
    QVERIFY(first && !first->binary && first->data == "hi");
    auto second = next(*socket);
    QVERIFY(second && second->binary && second->data == "bin");
  }

  // A server that breaks the protocol gets a close with 1002 and the socket ends with a reason.
  void protocolFaultFromTheServer() {
    ScriptedUpgradeServer server;
    // 0x81 is a final text frame. 0x82 sets the mask bit with length 2, so "abcd" is read as the
    // mask key and "ef" as the payload.
    server.answer =
        kUpgrade + QByteArray::fromHex("8182") + "abcdef";  // masked: servers never mask
    std::unique_ptr<RelaySocket> socket;
    QCOMPARE(attempt(server.uri(), &socket), QStringLiteral("open"));
    QVERIFY(!next(*socket));
    QVERIFY2(socket->errorText().contains(QLatin1String("protocol")),
             qPrintable(socket->errorText()));
    // The client's close frame needs at least 8 bytes: 0x88 (final close), a masked length byte, a
    // 4-byte mask key at offsets 2 to 5, and the masked 2-byte status at offsets 6 and 7.
    QTRY_VERIFY(server.afterHead.size() >= 8);
    QCOMPARE(quint8(server.afterHead.at(0)), quint8(0x88));
    // Client frames are masked, so the status code is unmasked with the key from bytes 2 to 5
    // before it is compared.
    QByteArray body = server.afterHead.mid(6, 2);
    std::array<quint8, 4> key;
    std::memcpy(key.data(), server.afterHead.constData() + 2, 4);
    WebSocketFrameCodec::applyMask(body.data(), 2, key);
    QCOMPARE(body.toHex(), QByteArray("03ea"));  // 1002
  }

  // The other side is Qt's own WebSocket server: our framing must interoperate, not only agree
  // with itself.
  void talksToQtWebSocketServer() {
    QWebSocketServer server(QStringLiteral("relay"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QPointer<QWebSocket> peer;
    QStringList texts;
    QList<QByteArray> binaries;
    QList<QByteArray> pongs;
    connect(&server, &QWebSocketServer::newConnection, this, [&] {
      peer = server.nextPendingConnection();
      connect(peer, &QWebSocket::textMessageReceived, this,
              [&](const QString &t) { texts.append(t); });
      connect(peer, &QWebSocket::binaryMessageReceived, this,
              [&](const QByteArray &b) { binaries.append(b); });
      connect(peer, &QWebSocket::pong, this,
              [&](quint64, const QByteArray &p) { pongs.append(p); });
    });
    std::unique_ptr<RelaySocket> socket;
    QCOMPARE(
        attempt(relaySocketUri(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()),
                               QStringLiteral("room"), QStringLiteral("pc"), QStringLiteral("t")),
                &socket),
        QStringLiteral("open"));
    QTRY_VERIFY(peer);
    QCOMPARE(peer->requestUrl().path(), QStringLiteral("/ws/room"));

    const QString unicode =
        QString::fromUtf8("{\"type\":\"offer\",\"name\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}");
    // The message is over 3 MiB, far above maxMessageSize, yet the client may send it. The
    // pattern's period of 251 divides no power of two, so a piece displaced by a whole frame would
    // not compare equal.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i % 251);
    QVERIFY(socket->sendText(unicode));
    QVERIFY(socket->sendBinary(big));
    // An empty binary message must still arrive as its own message, which is why two binaries are
    // expected.
    QVERIFY(socket->sendBinary(QByteArray()));
    QTRY_COMPARE(texts, QStringList{unicode});
    QTRY_COMPARE(binaries.size(), 2);
    QVERIFY(binaries.at(0) == big);
    QVERIFY(binaries.at(1).isEmpty());

    // Qt's server splits a large message into frames; it must come out whole.
    const QByteArray largest = big.left(RelaySocket::maxMessageSize);
    // Incoming data is capped, so the largest message the socket accepts is sent back through Qt's
    // server.
    peer->sendBinaryMessage(largest);
    peer->sendTextMessage(unicode);
    // The ping is never read by the test. The pong with the same payload shows that the socket
    // answers control frames while it reads data.
    peer->ping("are you there");
    auto m1 = next(*socket);
    QVERIFY(m1 && m1->binary && m1->data == largest);
    auto m2 = next(*socket);
    QVERIFY(m2 && !m2->binary && m2->text() == unicode);
    QTRY_COMPARE(pongs, QList<QByteArray>{"are you there"});

    // The server closes: the socket ends cleanly after the closing handshake.
    QSignalSpy disconnected(peer.data(), &QWebSocket::disconnected);
    peer->close(QWebSocketProtocol::CloseCodeGoingAway);
    // A clean close ends the message stream like a failure does, but leaves errorText() empty.
    QVERIFY(!next(*socket));
    QCOMPARE(socket->errorText(), QString());
    QTRY_COMPARE(disconnected.size(), 1);
  }

  // Over TLS: a relay whose certificate the system trusts gets the same conversation; one whose
  // certificate it does not trust is never talked to.
  void secureRelay_data() {
    QTest::addColumn<bool>("trusted");
    QTest::newRow("trusted certificate") << true;
    QTest::newRow("unknown certificate") << false;
  }
  void secureRelay() {
    QFETCH(bool, trusted);
    // The certificate comes from the openssl tool. Without that tool the test fails here instead
    // of testing less.
    const std::optional<testsupport::TestCertificate> tls = testsupport::makeCertificate();
    QVERIFY2(tls, "the openssl tool could not make a certificate");
    QWebSocketServer server(QStringLiteral("relay"), QWebSocketServer::SecureMode);
    QSslConfiguration serverTls = QSslConfiguration::defaultConfiguration();
    serverTls.setLocalCertificate(tls->certificate);
    serverTls.setPrivateKey(tls->key);
    server.setSslConfiguration(serverTls);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QPointer<QWebSocket> peer;
    QList<QByteArray> binaries;
    connect(&server, &QWebSocketServer::newConnection, this, [&] {
      peer = server.nextPendingConnection();
      connect(peer, &QWebSocket::binaryMessageReceived, this,
              [&](const QByteArray &b) { binaries.append(b); });
    });

    // The default SSL configuration is process-wide. The scope guard restores the system one on
    // every exit, including the early return and failed checks.
    const QSslConfiguration systemTls = QSslConfiguration::defaultConfiguration();
    const auto restore =
        qScopeGuard([systemTls] { QSslConfiguration::setDefaultConfiguration(systemTls); });
    // Only the trusted row adds the test certificate as a CA. The unknown row keeps the system
    // trust alone.
    if (trusted) {
      QSslConfiguration withTestCa = systemTls;
      withTestCa.addCaCertificate(tls->certificate);
      QSslConfiguration::setDefaultConfiguration(withTestCa);
    }
    const QUrl uri =
        relaySocketUri(QStringLiteral("https://localhost:%1").arg(server.serverPort()),
                       QStringLiteral("room"), QStringLiteral("pc"), QStringLiteral("t"));
    QCOMPARE(uri.scheme(), QStringLiteral("wss"));
    std::unique_ptr<RelaySocket> socket;
    const QString outcome = attempt(uri, &socket);
    if (!trusted) {
      QVERIFY2(outcome.startsWith("unreachable: "), qPrintable(outcome));
      // A failed TLS handshake means the server never emits newConnection, so no peer exists.
      QVERIFY(!peer);
      return;
    }
    QCOMPARE(outcome, QStringLiteral("open"));
    QTRY_VERIFY(peer);
    QByteArray big(2 * 1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i % 253);
    QVERIFY(socket->sendBinary(big));
    QTRY_COMPARE(binaries.size(), 1);
    QVERIFY(binaries.first() == big);
    // The other way at most what the relay forwards in one message.
    const QByteArray largest = big.left(RelaySocket::maxMessageSize);
    peer->sendBinaryMessage(largest);
    auto m = next(*socket);
    QVERIFY(m && m->binary && m->data == largest);
  }

  // The relay forwards at most 1 MiB per message; anything larger is refused with 1009 instead
  // of being gathered in memory.
  void messagesOverTheRelaysCapAreRefused() {
    // The cap is 1 MiB, and the peer sends exactly one byte more.
    QCOMPARE(RelaySocket::maxMessageSize, qint64(1024 * 1024));
    QtServerAndSocket pair;
    QVERIFY(pair.open());
    QWebSocket *peer = pair.peer;
    RelaySocket *socket = pair.socket.get();
    QSignalSpy disconnected(peer, &QWebSocket::disconnected);
    peer->sendBinaryMessage(QByteArray(1024 * 1024 + 1, 'x'));
    QVERIFY(!next(*socket));
    QVERIFY2(socket->errorText().contains(QLatin1String("too big")),
             qPrintable(socket->errorText()));
    QTRY_COMPARE(disconnected.size(), 1);
    // 1009 (CloseCodeTooMuchData) tells the server why the socket closed.
    QCOMPARE(peer->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
  }

  void clientClosesCleanly() {
    QtServerAndSocket pair;
    QVERIFY(pair.open());
    QWebSocket *peer = pair.peer;
    RelaySocket *socket = pair.socket.get();
    QSignalSpy disconnected(peer, &QWebSocket::disconnected);
    QElapsedTimer clock;
    clock.start();
    // close() returns once the closing handshake completes, well before any close timeout.
    testsupport::awaitOrFail(socket->close());
    QVERIFY(clock.elapsed() < 2000);  // the handshake ended the connection, not the close limit
    QTRY_COMPARE(disconnected.size(), 1);
    QCOMPARE(peer->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    // After closing, sending reports failure and reading yields no more messages.
    QVERIFY(!socket->sendText(QStringLiteral("late")));
    QVERIFY(!next(*socket));
  }
};

VEXAL_TEST_MAIN(RelaySocketTest)
#include "tst_relay_socket.moc"
