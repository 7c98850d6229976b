// Load on the relay: 50 rooms at once, each moving 20 MiB from the computer to the phone and
// 20 MiB back, in 262,144-byte messages. Every byte must arrive unchanged in its own room, and
// the relay's memory must stay bounded. Prints the relay's peak memory and the throughput.

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QWebSocket>
#include <QtTest>

#include <memory>

#include "devstack_process.h"
#include "loopback_http.h"
#include "support/test_environment.h"

namespace {

// Moves data both ways through the devstack relay in 50 rooms at once and checks that every byte
// arrives unchanged in its own room while the relay's memory stays bounded. Each room pairs a
// computer Side and a phone Side on one room id. A Side sends only after it has seen
// "peer-joined", keeps at most about kSenderWindow bytes queued, and refills that queue each time
// the socket reports bytes written. The receiving Side checks each message against the slice it
// expects at its current offset. The test signs in once, opens all sockets, waits until every Side
// is connected and joined, starts all senders, then waits for every Side to receive the full
// amount.
constexpr int kRooms = 50;
constexpr qsizetype kBytesEachWay = 20 * 1024 * 1024;
constexpr qsizetype kPart = 262144;
constexpr qint64 kSenderWindow = 1024 * 1024;

// The bytes one side sends: a shared random block, each byte XORed with a key of its own room
// and direction, so that bytes that end up in the wrong room do not compare equal.
QByteArray partAt(const QByteArray &base, quint8 key, qsizetype offset) {
  // mid() clips at the end of base, but 20 MiB is exactly 80 parts of 262,144 bytes, so every
  // slice is full length.
  QByteArray part = base.mid(offset, kPart);
  for (char &c : part) c = char(c ^ key);
  return part;
}

class Side : public QObject {
 public:
  QWebSocket socket;
  const QByteArray *base = nullptr;
  quint8 sendKey = 0;
  quint8 expectKey = 0;
  qsizetype sent = 0;
  qsizetype received = 0;
  int mismatches = 0;
  bool peerJoined = false;

  Side() {
    // The 2 MiB limit is well above one 262,144-byte message, so every relayed message fits.
    socket.setMaxAllowedIncomingMessageSize(2 * 1024 * 1024);
    // The socket's own write progress drives sending: each bytesWritten signal tops the queue up
    // again, and no timer is needed.
    connect(&socket, &QWebSocket::bytesWritten, this, [this] { pump(); });
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &t) {
      // Text frames are used only to spot "peer-joined"; pump() sends nothing until this flag is
      // set.
      if (t.contains(QLatin1String("peer-joined"))) peerJoined = true;
    });
    connect(&socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &b) {
      // The message is compared with the slice at the current received offset, so this relies on
      // messages arriving in order, each exactly one part long.
      if (b != partAt(*base, expectKey, received)) ++mismatches;
      received += b.size();
    });
  }
  bool open() const { return socket.state() == QAbstractSocket::ConnectedState; }
  void start() { pump(); }
  void pump() {
    // The window is checked before each send, so the queue can pass 1 MiB by up to one message;
    // with 1 MiB that is 4 parts in flight. sent stops at exactly 20,971,520 after 80 sends.
    while (peerJoined && sent < kBytesEachWay && socket.bytesToWrite() < kSenderWindow) {
      socket.sendBinaryMessage(partAt(*base, sendKey, sent));
      sent += kPart;
    }
  }
};

}  // namespace

class TestDevstackRelayLoad : public QObject {
  Q_OBJECT

 private slots:
  void fiftyRoomsBothWays() {
    DevstackProcess devstack;
    QVERIFY(devstack.start());
    LoopbackHttp http(devstack.port());
    // One signed-in computer account for every room.
    QCOMPARE(http.postJson("/api/auth/send-otp",
                           QJsonDocument(QJsonObject{{"mobile", "9444400000"}}).toJson())
                 .status,
             200);
    const QString code = devstack.codeFor(QStringLiteral("9444400000"));
    const QByteArray token = http.postJson("/api/auth/login-with-otp",
                                           QJsonDocument(QJsonObject{{"mobile", "9444400000"},
                                                                     {"otp", code},
                                                                     {"email", QJsonValue::Null}})
                                               .toJson())
                                 .json()["data"]
                                 .toObject()["token"]
                                 .toString()
                                 .toLatin1();
    QVERIFY(!token.isEmpty());
    const qint64 idleKiB = devstack.peakMemoryKiB();

    QByteArray base(kBytesEachWay, Qt::Uninitialized);
    QRandomGenerator gen(4242);
    // base.size() / 4 words fill all 20 MiB, because the size divides by 4; the fixed seed gives
    // the same data on every run.
    gen.fillRange(reinterpret_cast<quint32 *>(base.data()), base.size() / 4);

    std::vector<std::unique_ptr<Side>> pcs, phones;
    for (int r = 0; r < kRooms; ++r) {
      // The room id is r in hex, left-padded with 'a' to 32 characters: r = 5 gives 31 'a's then
      // "5", and r = 10 gives 32 'a's. Ids stay distinct for r below 50.
      const QString room = QStringLiteral("%1").arg(r, 32, 16, QChar(u'a'));
      auto pc = std::make_unique<Side>();
      auto phone = std::make_unique<Side>();
      pc->base = phone->base = &base;
      // Keys run 2r+1 and 2r+2, so 1 to 100 for 50 rooms: never zero, never shared between rooms
      // or directions, and always inside a quint8.
      pc->sendKey = phone->expectKey = quint8(2 * r + 1);
      phone->sendKey = pc->expectKey = quint8(2 * r + 2);
      pc->socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/%2?role=pc&token=%3")
                               .arg(devstack.port())
                               .arg(room, QString::fromLatin1(token))));
      phone->socket.open(QUrl(
          QStringLiteral("ws://127.0.0.1:%1/ws/%2?role=phone").arg(devstack.port()).arg(room)));
      pcs.push_back(std::move(pc));
      phones.push_back(std::move(phone));
    }
    auto all = [&](auto predicate) {
      for (int r = 0; r < kRooms; ++r)
        if (!predicate(*pcs[r]) || !predicate(*phones[r])) return false;
      return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(all([](const Side &s) { return s.open() && s.peerJoined; }), 20000);

    QElapsedTimer clock;
    clock.start();
    for (int r = 0; r < kRooms; ++r) {
      pcs[r]->start();
      phones[r]->start();
    }
    // All 100 Sides must reach the full amount before the 240 s timeout; the exact checks follow
    // below.
    QTRY_VERIFY_WITH_TIMEOUT(all([](const Side &s) { return s.received >= kBytesEachWay; }),
                             240000);
    const double seconds = clock.elapsed() / 1000.0;

    for (int r = 0; r < kRooms; ++r) {
      QCOMPARE(pcs[r]->received, kBytesEachWay);
      QCOMPARE(phones[r]->received, kBytesEachWay);
      QCOMPARE(pcs[r]->mismatches, 0);
      QCOMPARE(phones[r]->mismatches, 0);
    }
    const qint64 peakKiB = devstack.peakMemoryKiB();
    // 2 directions × 50 rooms × 20 MiB = 2,000 MiB relayed in all.
    const double totalMiB = 2.0 * kRooms * kBytesEachWay / (1024.0 * 1024.0);
    qInfo().noquote() << QStringLiteral(
                             "relay load: %1 rooms, %2 MiB relayed in %3 s (%4 MiB/s); relay peak "
                             "memory %5 MiB (%6 MiB before the load)")
                             .arg(kRooms)
                             .arg(totalMiB)
                             .arg(seconds, 0, 'f', 1)
                             .arg(totalMiB / seconds, 0, 'f', 0)
                             .arg(peakKiB / 1024.0, 0, 'f', 1)
                             .arg(idleKiB / 1024.0, 0, 'f', 1);
    // Bounded: about 3 MiB per connection at most, far below the 2,000 MiB that passed through.
    QVERIFY2(peakKiB - idleKiB < 300 * 1024, qPrintable(QString::number(peakKiB)));
    QCOMPARE(devstack.stop(), 0);
  }
};

VEXAL_TEST_MAIN(TestDevstackRelayLoad)
#include "tst_devstack_relay_load.moc"
