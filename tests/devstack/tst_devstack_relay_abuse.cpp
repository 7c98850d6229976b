// The stand-in under abuse: every test and benchmark trusts it as the relay, so no client may
// grow its memory without bound or hold its slots for ever. Each case ends with the stand-in
// answering an ordinary request; its peak memory is printed and must stay bounded.

#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/resource.h>

#include "devstack_process.h"
#include "loopback_http.h"
#include "raw_websocket.h"
#include "support/test_environment.h"

namespace {

int termsStatus(quint16 port) {
  return LoopbackHttp(port)
      .raw("GET /terms HTTP/1.1\r\nHost: vexal.localhost\r\nConnection: close\r\n\r\n", 5000)
      .status;
}

QByteArray roomTarget(int n, const char *role) {
  return "/ws/" + QByteArray::number(n, 16).rightJustified(32, '0') + "?role=" + role;
}

// One masked ping frame with the largest payload a control frame may carry.
QByteArray pingFrame() {
  QByteArray frame("\x89\xfd", 2);
  frame += QByteArray("\x01\x02\x03\x04", 4);
  frame += QByteArray(125, 'p');
  return frame;
}

}  // namespace

class TestDevstackRelayAbuse : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Thousands of sockets of our own.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  void abuse_data() {
    QTest::addColumn<QString>("abuse");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("ping flood without reading") << "ping flood" << QStringList();
    QTest::newRow("3,000 phone-only rooms")
        << "phone rooms" << QStringList{"--phone-room-ms", "400"};
    QTest::newRow("1,025 upgraded sockets") << "sockets" << QStringList();
    QTest::newRow("a body trickled byte by byte") << "slow body" << QStringList{"--body-ms", "500"};
  }

  void abuse() {
    QFETCH(QString, abuse);
    QFETCH(QStringList, arguments);
    DevstackProcess devstack;
    QVERIFY(devstack.start(arguments));
    const quint16 port = devstack.port();
    QCOMPARE(termsStatus(port), 200);
    const qint64 idleKiB = devstack.peakMemoryKiB();

    if (abuse == u"ping flood") {
      // Pings that are never read back: every answer would wait in the stand-in's memory.
      RawWebSocket ws;
      QCOMPARE(ws.open(port, roomTarget(1, "phone")), 101);
      ws.socket().setReadBufferSize(16);
      const QByteArray batch = pingFrame().repeated(1000);
      for (int i = 0; i < 400 && ws.socket().state() == QAbstractSocket::ConnectedState; ++i) {
        ws.socket().write(batch);
        ws.socket().waitForBytesWritten(2000);
        // The stand-in stopped reading us: nothing more to push.
        if (ws.socket().bytesToWrite() > 16 * 1024 * 1024) break;
      }
      QTRY_VERIFY_WITH_TIMEOUT(ws.socket().state() != QAbstractSocket::ConnectedState, 20000);
    } else if (abuse == u"phone rooms") {
      // Phones need no sign-in; rooms of their own must not fill the room table.
      std::vector<std::unique_ptr<RawWebSocket>> phones;
      int accepted = 0, refused = 0;
      for (int n = 0; n < 3000; ++n) {
        // The stand-in prints a line per request; its output must keep flowing.
        QCoreApplication::processEvents();
        auto phone = std::make_unique<RawWebSocket>();
        const int status = phone->open(port, roomTarget(n, "phone"));
        if (status == 101) {
          ++accepted;
          phones.push_back(std::move(phone));
        } else if (status == 503) {
          ++refused;
        }
      }
      QCOMPARE(accepted + refused, 3000);
      QTRY_COMPARE_WITH_TIMEOUT(
          int(devstack.lines().filter(QStringLiteral("closed, no computer came")).size()), accepted,
          30000);
      // A computer still gets a room of its own.
      const QString token = devstack.signIn(QStringLiteral("9444400001"));
      QVERIFY(!token.isEmpty());
      RawWebSocket pc;
      QCOMPARE(pc.open(port, roomTarget(5000, "pc") + "&token=" + token.toLatin1()), 101);
    } else if (abuse == u"sockets") {
      // Open WebSockets hold connections as much as requests do: the cap counts them.
      std::vector<std::unique_ptr<RawWebSocket>> phones;
      for (int n = 0; n < 1024; ++n) {
        QCoreApplication::processEvents();
        phones.push_back(std::make_unique<RawWebSocket>());
        QCOMPARE(phones.back()->open(port, roomTarget(n, "phone")), 101);
      }
      RawWebSocket extra;
      QCOMPARE(extra.open(port, roomTarget(1024, "phone")), 503);
      QCOMPARE(termsStatus(port), 503);
      phones.resize(1000);
      QTRY_COMPARE_WITH_TIMEOUT(termsStatus(port), 200, 10000);
    } else if (abuse == u"slow body") {
      // The head came in time; the body comes a byte at a time and would hold the slot.
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port);
      QVERIFY(s.waitForConnected(5000));
      s.write(
          "POST /api/auth/send-otp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
          "application/json\r\nContent-Length: 100\r\n\r\n{");
      QByteArray answer;
      QDeadlineTimer deadline(10000);
      while (!answer.contains("\r\n\r\n") && !deadline.hasExpired()) {
        s.write(" ");
        s.waitForBytesWritten(1000);
        if (s.waitForReadyRead(100)) answer += s.readAll();
      }
      QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
    }

    QCOMPARE(termsStatus(port), 200);
    const qint64 peakKiB = devstack.peakMemoryKiB();
    qInfo().noquote() << QStringLiteral("relay abuse, %1: peak memory %2 MiB (%3 MiB before)")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(peakKiB / 1024.0, 0, 'f', 1)
                             .arg(idleKiB / 1024.0, 0, 'f', 1);
    QVERIFY2(peakKiB - idleKiB < 100 * 1024, qPrintable(QString::number(peakKiB)));
    QCOMPARE(devstack.stop(), 0);
  }
};

VEXAL_TEST_MAIN(TestDevstackRelayAbuse)
#include "tst_devstack_relay_abuse.moc"
