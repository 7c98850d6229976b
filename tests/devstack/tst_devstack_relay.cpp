// The relay of vexal_devstack with real WebSocket clients (Qt's QWebSocket) and a hand-written
// client for malformed frames and slow reading.

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QWebSocket>
#include <QtTest>

#include <memory>

#include "devstack_process.h"
#include "loopback_http.h"
#include "raw_websocket.h"
#include "support/test_environment.h"

namespace {

// The size of each binary part, used by Peer::sendFile and by the slow-receiver test; one data row
// uses exactly this size.
constexpr qsizetype kPart = 262144;

// Gives 32 lower-case hex digits from 16 random bytes; the refusal rows bend this into a room that
// is too short or in capitals.
QString newRoom() {
  QByteArray raw(16, Qt::Uninitialized);
  for (char &c : raw) c = char(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(raw.toHex());
}

// Seeded, so each direction of a transfer gets a repeatable byte sequence that differs from the
// other direction's.
QByteArray randomBytes(qsizetype size, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray out(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) out[i] = char(gen.bounded(256));
  return out;
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// One side of a room: records what arrives and puts files together from the start/end messages
// the app and the phone page use.
class Peer : public QObject {
 public:
  QWebSocket socket;
  QStringList texts;
  QMap<QString, QByteArray> files;  // finished files by id
  // The id of the file being assembled, empty between files; binary messages go into buffer either
  // way.
  QString receiving;
  QByteArray buffer;
  // Counts binary messages, one per part, so tests can check that parts were neither merged nor
  // split.
  qint64 binaryCount = 0;
  bool closed = false;

  Peer() {
    // Raised to 4 MiB, so this client's own limit never refuses the largest message the tests
    // send, 1 MiB.
    socket.setMaxAllowedIncomingMessageSize(4 * 1024 * 1024);
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &t) {
      texts << t;
      const QJsonObject o = QJsonDocument::fromJson(t.toUtf8()).object();
      const QString type = o["type"].toString();
      // A start message clears the buffer, and the matching end message stores it under its id; an
      // end with another id is ignored, so a stray end never stores a partial file.
      if (type == QLatin1String("file-start") || type == QLatin1String("put-start")) {
        receiving = o["id"].toString();
        buffer.clear();
      } else if ((type == QLatin1String("file-end") || type == QLatin1String("put-end")) &&
                 o["id"].toString() == receiving) {
        files.insert(receiving, buffer);
        receiving.clear();
      }
    });
    connect(&socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &b) {
      ++binaryCount;
      buffer += b;
    });
    connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
  }

  void open(quint16 port, const QString &room, const QString &role, const QByteArray &token = {}) {
    QString url = QStringLiteral("ws://127.0.0.1:%1/ws/%2?role=%3").arg(port).arg(room, role);
    if (!token.isEmpty()) url += QStringLiteral("&token=") + QString::fromLatin1(token);
    socket.open(QUrl(url));
  }
  bool isOpen() const { return socket.state() == QAbstractSocket::ConnectedState; }
  bool heard(const QString &type) const {
    for (const QString &t : texts)
      if (QJsonDocument::fromJson(t.toUtf8()).object()["type"].toString() == type) return true;
    return false;
  }
  int count(const QString &type) const {
    int n = 0;
    for (const QString &t : texts)
      n += QJsonDocument::fromJson(t.toUtf8()).object()["type"].toString() == type;
    return n;
  }
  void sendFile(const QString &startType, const QString &endType, const QString &id,
                const QByteArray &bytes) {
    socket.sendTextMessage(
        QString::fromUtf8(json({{"type", startType}, {"id", id}, {"name", id + ".bin"}})));
    // An empty file sends start and end with no binary message between them. 9 MiB plus 17 bytes
    // takes 37 parts, the last of them 17 bytes.
    for (qsizetype off = 0; off < bytes.size(); off += kPart)
      socket.sendBinaryMessage(bytes.mid(off, kPart));
    socket.sendTextMessage(QString::fromUtf8(json({{"type", endType}, {"id", id}})));
  }
};

}  // namespace

class TestDevstackRelay : public QObject {
  Q_OBJECT

 private:
  DevstackProcess _devstack;
  std::unique_ptr<LoopbackHttp> _http;
  int _nextMobile = 0;

  // Each call signs in with a new number, zero-padded to five digits after the prefix (8100000001
  // first), so successive tokens come from different sign-ins.
  QByteArray serviceToken() {
    return _devstack.signIn(QStringLiteral("81000%1").arg(++_nextMobile, 5, 10, QChar(u'0')))
        .toLatin1();
  }

  // The key is fixed, so the accept value the refusals test expects is fixed too. The 3 s timeout
  // keeps a refused upgrade from waiting out the 10 s default.
  HttpAnswer upgrade(const QByteArray &target) {
    return _http->raw("GET " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                          "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
                      3000);
  }

  // A pc and a phone that have met in a fresh room.
  bool meet(Peer &pc, Peer &phone, QString *roomOut = nullptr, QByteArray *tokenOut = nullptr) {
    const QString room = newRoom();
    const QByteArray token = serviceToken();
    pc.open(_devstack.port(), room, QStringLiteral("pc"), token);
    // The pc must be in the room before the phone arrives, so that the phone's arrival reaches the
    // pc as peer-joined.
    if (!QTest::qWaitFor([&] { return pc.isOpen(); }, 5000)) return false;
    phone.open(_devstack.port(), room, QStringLiteral("phone"));
    if (!QTest::qWaitFor([&] { return phone.isOpen() && pc.heard(QStringLiteral("peer-joined")); },
                         5000))
      return false;
    if (roomOut) *roomOut = room;
    if (tokenOut) *tokenOut = token;
    return true;
  }

 private slots:
  void initTestCase() {
    QVERIFY(_devstack.start());
    _http = std::make_unique<LoopbackHttp>(_devstack.port());
  }

  void cleanupTestCase() { QCOMPARE(_devstack.stop(), 0); }

  void filesMoveBothWaysUnchanged_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("empty") << qsizetype(0);
    QTest::newRow("one byte") << qsizetype(1);
    QTest::newRow("exactly one part") << kPart;
    QTest::newRow("600,000 bytes") << qsizetype(600000);
    // 17 bytes past a whole number of parts, so the last part is short.
    QTest::newRow("9 MiB") << qsizetype(9 * 1024 * 1024 + 17);
  }

  void filesMoveBothWaysUnchanged() {
    QFETCH(qsizetype, size);
    Peer pc, phone;
    QVERIFY(meet(pc, phone));
    QVERIFY(phone.heard(QStringLiteral("peer-joined")));

    const QByteArray toPhone = randomBytes(size, 1);
    const QByteArray toPc = randomBytes(size, 2);
    pc.socket.sendTextMessage(
        QString::fromUtf8(json({{"type", "offer"}, {"files", QJsonArray{}}})));
    pc.sendFile(QStringLiteral("file-start"), QStringLiteral("file-end"), QStringLiteral("a"),
                toPhone);
    phone.sendFile(QStringLiteral("put-start"), QStringLiteral("put-end"), QStringLiteral("b"),
                   toPc);
    QTRY_VERIFY_WITH_TIMEOUT(
        phone.files.contains(QStringLiteral("a")) && pc.files.contains(QStringLiteral("b")), 30000);
    QCOMPARE(phone.files.value(QStringLiteral("a")), toPhone);
    QCOMPARE(pc.files.value(QStringLiteral("b")), toPc);
    // Order kept: the offer came before the file, and each part as a message of its own.
    QCOMPARE(QJsonDocument::fromJson(phone.texts.at(1).toUtf8()).object()["type"].toString(),
             QStringLiteral("offer"));
    // Parts are counted by rounding up: (600000 + 262143) / 262144 = 3 messages, and the empty
    // file gives 0.
    QCOMPARE(phone.binaryCount, (size + kPart - 1) / kPart);
  }

  // Each row gives a query, a way to bend the room id and the status the upgrade must get; only
  // the phone row succeeds.
  void refusals_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("roomShape");
    QTest::addColumn<int>("status");
    QTest::newRow("room too short") << "role=phone"
                                    << "short" << 404;
    QTest::newRow("room in capitals") << "role=phone"
                                      << "upper" << 404;
    QTest::newRow("no role") << ""
                             << "ok" << 400;
    QTest::newRow("unknown role") << "role=admin"
                                  << "ok" << 400;
    QTest::newRow("pc without token") << "role=pc"
                                      << "ok" << 403;
    QTest::newRow("pc with unknown token") << "role=pc&token=abcdef0123456789"
                                           << "ok" << 403;
    QTest::newRow("phone") << "role=phone"
                           << "ok" << 101;
  }

  void refusals() {
    QFETCH(QString, query);
    QFETCH(QString, roomShape);
    QFETCH(int, status);
    QString room = newRoom();
    if (roomShape == QLatin1String("short")) room.chop(1);
    // Upper-casing leaves digits unchanged, so each 0 is also turned into A to add more capitals.
    if (roomShape == QLatin1String("upper")) room = room.toUpper().replace(u'0', u'A');
    const HttpAnswer a = upgrade(("/ws/" + room + "?" + query).toLatin1());
    QCOMPARE(a.status, status);
    // Only a completed upgrade is checked for the accept value, which follows from the fixed key
    // that upgrade() sends.
    if (status == 101)
      QCOMPARE(a.header("sec-websocket-accept"), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
  }

  void onePcAndOnePhonePerRoom() {
    Peer pc, phone;
    QString room;
    QByteArray token;
    QVERIFY(meet(pc, phone, &room, &token));
    // A second phone, and the pc's own token again, both get 409 while both seats are taken.
    QCOMPARE(upgrade(("/ws/" + room + "?role=phone").toLatin1()).status, 409);
    QCOMPARE(upgrade(("/ws/" + room + "?role=pc&token=" + token).toLatin1()).status, 409);
    // A computer signed in as someone else may not take the room over, even when it is free.
    pc.socket.close();
    QTRY_VERIFY(phone.heard(QStringLiteral("peer-left")));
    // After peer-left the pc seat is free, yet a token from another sign-in still gets 403 rather
    // than 101.
    QCOMPARE(upgrade(("/ws/" + room + "?role=pc&token=" + serviceToken()).toLatin1()).status, 403);
    // The two that met are undisturbed.
    QVERIFY(phone.isOpen());
  }

  void leavingAndComingBack() {
    Peer pc, phone;
    QString room;
    QByteArray token;
    QVERIFY(meet(pc, phone, &room, &token));

    // The phone leaves in the middle of a file: the computer hears peer-left.
    phone.sendFile(QStringLiteral("put-start"), QStringLiteral("put-end"), QStringLiteral("x"), {});
    // After one complete empty file, this second file is cut off after a single part.
    phone.socket.sendTextMessage(QString::fromUtf8(json({{"type", "put-start"}, {"id", "half"}})));
    phone.socket.sendBinaryMessage(randomBytes(kPart, 3));
    // abort ends the TCP connection without a close frame.
    phone.socket.abort();
    QTRY_VERIFY(pc.heard(QStringLiteral("peer-left")));
    QVERIFY(pc.isOpen());

    // A new phone joins the same room.
    Peer phone2;
    phone2.open(_devstack.port(), room, QStringLiteral("phone"));
    // Two peer-joined notices: one for the first phone and one for this one.
    QTRY_COMPARE(pc.count(QStringLiteral("peer-joined")), 2);

    // The computer drops and reconnects: it finds the waiting phone again.
    pc.socket.abort();
    QTRY_VERIFY(phone2.heard(QStringLiteral("peer-left")));
    Peer pcAgain;
    // The same token as before, so the returning pc may take the room where the phone is waiting.
    pcAgain.open(_devstack.port(), room, QStringLiteral("pc"), token);
    QTRY_VERIFY(pcAgain.heard(QStringLiteral("peer-joined")));
    pcAgain.socket.sendTextMessage(QStringLiteral(R"({"type":"offer","files":[]})"));
    QTRY_VERIFY(phone2.heard(QStringLiteral("offer")));
  }

  void pingIsNotForwarded() {
    Peer pc, phone;
    QVERIFY(meet(pc, phone));
    // Taken before sending, so exactly one new text, the offer, shows that the ping was dropped.
    const int before = int(phone.texts.size());
    pc.socket.sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
    pc.socket.sendTextMessage(QStringLiteral(R"({"type":"offer","files":[]})"));
    QTRY_VERIFY(phone.heard(QStringLiteral("offer")));
    QCOMPARE(phone.texts.size(), before + 1);
    QCOMPARE(pc.texts.size(), 1);  // peer-joined only: the ping got no answer
  }

  void badFrameClosesOnlyThatConnection_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("closeCode");
    // The expected codes are 1009 for a message too big, 1002 for protocol errors and 1007 for
    // text that is not valid UTF-8.
    QTest::newRow("message over 1 MiB announced") << "oversize-head" << 1009;
    QTest::newRow("message over 1 MiB in parts") << "oversize-parts" << 1009;
    QTest::newRow("unmasked frame") << "unmasked" << 1002;
    QTest::newRow("reserved bits") << "reserved" << 1002;
    QTest::newRow("text that is not UTF-8") << "bad-utf8" << 1007;
    QTest::newRow("continuation without a start") << "continuation" << 1002;
    QTest::newRow("unknown opcode") << "opcode" << 1002;
  }

  void badFrameClosesOnlyThatConnection() {
    QFETCH(QString, kind);
    QFETCH(int, closeCode);
    const QString room = newRoom();
    Peer pc;
    pc.open(_devstack.port(), room, QStringLiteral("pc"), serviceToken());
    QTRY_VERIFY(pc.isOpen());
    RawWebSocket phone;
    // The raw client takes the phone seat so it can send frames that QWebSocket never would.
    QCOMPARE(phone.open(_devstack.port(), ("/ws/" + room + "?role=phone").toLatin1()), 101);
    QTRY_VERIFY(pc.heard(QStringLiteral("peer-joined")));

    if (kind == QLatin1String("oversize-head")) {
      // Announces one byte over 1 MiB and sends no payload, so the relay must refuse on the head
      // alone.
      phone.sendHeadOnly(0x2, 1024 * 1024 + 1);
    } else if (kind == QLatin1String("oversize-parts")) {
      // Two fragments of 614,400 bytes, each under 1 MiB, together 1,228,800 bytes, which is over
      // it.
      phone.sendFrame(0x2, QByteArray(600 * 1024, 'a'), false);
      phone.sendFrame(0x0, QByteArray(600 * 1024, 'b'), true);
    } else if (kind == QLatin1String("unmasked")) {
      phone.sendFrame(0x1, "{}", true, false);
    } else if (kind == QLatin1String("reserved")) {
      phone.sendFrame(0x1, "{}", true, true, 0x4);
    } else if (kind == QLatin1String("bad-utf8")) {
      phone.sendFrame(0x1, QByteArray("\xC3\x28", 2));
    } else if (kind == QLatin1String("continuation")) {
      phone.sendFrame(0x0, "tail");
    } else {
      phone.sendFrame(0x3, "??");
    }
    // pump sits inside the retried expression because nothing else reads the raw socket here.
    QTRY_COMPARE_WITH_TIMEOUT((phone.pump(), phone.closeCode()), closeCode, 5000);
    QTRY_VERIFY(phone.socket().state() == QAbstractSocket::UnconnectedState);
    // Nothing of the bad message reached the computer, which stays connected and hears that the
    // phone left.
    QTRY_VERIFY(pc.heard(QStringLiteral("peer-left")));
    QVERIFY(pc.isOpen());
    // A count of 0 means no fragment of the bad message was forwarded.
    QCOMPARE(pc.binaryCount, 0);
    // A message of exactly 1 MiB still passes.
    Peer phone2;
    phone2.open(_devstack.port(), room, QStringLiteral("phone"));
    QTRY_COMPARE(pc.count(QStringLiteral("peer-joined")), 2);
    // Exactly 1,048,576 bytes must still arrive as one message.
    phone2.socket.sendBinaryMessage(QByteArray(1024 * 1024, 'm'));
    QTRY_COMPARE(pc.binaryCount, 1);
    QCOMPARE(pc.buffer.size(), 1024 * 1024);
  }

  // A phone that does not read: the relay stops reading from the computer, whose own queue
  // grows instead of the relay's memory; once the phone reads, every byte arrives in order.
  void slowReceiverHoldsTheSenderBack() {
    const QString room = newRoom();
    Peer pc;
    pc.open(_devstack.port(), room, QStringLiteral("pc"), serviceToken());
    QTRY_VERIFY(pc.isOpen());
    RawWebSocket phone;
    // A 64 KiB read buffer stops the phone from draining the connection, so unread data backs up
    // toward the relay.
    phone.socket().setReadBufferSize(64 * 1024);
    QCOMPARE(phone.open(_devstack.port(), ("/ws/" + room + "?role=phone").toLatin1()), 101);
    QTRY_VERIFY(pc.heard(QStringLiteral("peer-joined")));
    // Throws away peer-joined and anything already read, so only relayed data is collected later.
    phone.takeFrames();

    // The relay's memory before the flood, for comparison afterwards.
    const qint64 rssBefore = _devstack.peakMemoryKiB();
    // 64 MiB in 256 parts, all queued at once on the pc socket.
    const QByteArray bytes = randomBytes(64 * 1024 * 1024, 9);
    for (qsizetype off = 0; off < bytes.size(); off += kPart)
      pc.socket.sendBinaryMessage(bytes.mid(off, kPart));
    // Wait until the flow has stalled (the computer's queue has not moved for 300 ms): the relay
    // then holds only its bounded share and the rest stays queued at the computer.
    qint64 last = -1;
    int steady = 0;
    // Sampled on each QTRY retry, about every 50 ms; six unchanged samples in a row count as a
    // stall.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                               const qint64 now = pc.socket.bytesToWrite();
                               steady = now == last ? steady + 1 : 0;
                               last = now;
                               return steady >= 6;
                             }()),
                             20000);
    // More than half of the 64 MiB still unsent at the pc shows that the relay stopped reading.
    QVERIFY2(pc.socket.bytesToWrite() > 32 * 1024 * 1024,
             qPrintable(QString::number(pc.socket.bytesToWrite())));
    const qint64 grownKiB = _devstack.peakMemoryKiB() - rssBefore;
    // Less than 24 MiB of growth, far below the 64 MiB sent.
    QVERIFY2(grownKiB < 24 * 1024,
             qPrintable(QStringLiteral("relay grew by %1 KiB").arg(grownKiB)));

    // 0 removes the limit, so the phone can read everything.
    phone.socket().setReadBufferSize(0);
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                               // Only binary frames are kept; the full comparison with bytes
                               // checks both order and content.
                               for (const auto &f : phone.takeFrames())
                                 if (f.opcode == 0x2) received += f.payload;
                               return received.size() >= bytes.size();
                             }()),
                             60000);
    QVERIFY(received == bytes);
  }

  void idleRoomsClose() {
    DevstackProcess quick;
    QVERIFY(quick.start({QStringLiteral("--room-idle-ms"), QStringLiteral("400")}));
    Peer phone;
    phone.open(quick.port(), newRoom(), QStringLiteral("phone"));
    QTRY_VERIFY(phone.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(phone.closed, 5000);
    QCOMPARE(phone.socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    QCOMPARE(quick.stop(), 0);
  }

  void plainGetOfTheSocketPathAndThePhonePage() {
    // A plain GET of the socket path, without upgrade headers, gets 426.
    QCOMPARE(_http->get(("/ws/" + newRoom()).toLatin1()).status, 426);
    const HttpAnswer page = _http->get(("/r/" + newRoom()).toLatin1());
    QCOMPARE(page.status, 200);
    // The phone page refers to its script, which must be served too, while a path that is not a
    // room id gets 404. The log check then looks for any run of 32 lower-case hex digits, the
    // shape newRoom() produces.
    QVERIFY(page.body.contains("/r/assets/phone.js"));
    QCOMPARE(_http->get("/r/assets/phone.js").status, 200);
    QCOMPARE(_http->get("/r/not-a-room").status, 404);
    // Room identifiers stay out of the console.
    for (const QString &line : _devstack.lines())
      QVERIFY2(!QRegularExpression(QStringLiteral("[0-9a-f]{32}")).match(line).hasMatch(),
               qPrintable(line));
  }
};

VEXAL_TEST_MAIN(TestDevstackRelay)
#include "tst_devstack_relay.moc"
