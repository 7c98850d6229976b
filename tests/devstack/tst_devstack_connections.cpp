// The stand-in's guard against too many connections: a cap with a clear refusal, request heads
// that must arrive in time, and a server that keeps accepting after it ran out of file handles.

#include <QDir>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/resource.h>

#include "devstack_process.h"
#include "loopback_http.h"
#include "support/test_environment.h"

namespace {

std::unique_ptr<QTcpSocket> openIdle(quint16 port) {
  auto s = std::make_unique<QTcpSocket>();
  s->connectToHost(QHostAddress::LocalHost, port);
  if (!s->waitForConnected(5000)) return nullptr;
  return s;
}

// The status of an answer to a GET of the terms page, or 0 when none came within `ms`. The
// connection closes after the answer, so it holds no slot afterwards.
int termsStatus(quint16 port, int ms = 3000) {
  return LoopbackHttp(port)
      .raw("GET /terms HTTP/1.1\r\nHost: vexal.localhost\r\nConnection: close\r\n\r\n", ms)
      .status;
}

// Asks until the answer has `status`, for up to 5 s. (A QTRY macro would ask once more after
// success, and each question takes a connection slot of its own for a moment.)
bool answersWith(quint16 port, int status) {
  QDeadlineTimer deadline(5000);
  while (termsStatus(port) != status) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(50);
  }
  return true;
}

}  // namespace

class DevstackConnectionsTest : public QObject {
  Q_OBJECT

 private slots:
  void theConnectionCapRefusesWith503AndFreesSlots() {
    DevstackProcess devstack;
    QVERIFY(devstack.start({"--max-connections", "3"}));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i) {
      held.push_back(openIdle(devstack.port()));
      QVERIFY(held.back());
    }
    QVERIFY(answersWith(devstack.port(), 503));
    // The slot is free once the stand-in has seen the close.
    held.pop_back();
    QVERIFY(answersWith(devstack.port(), 200));
  }

  void aRequestHeadThatTakesTooLongIsCut() {
    DevstackProcess devstack;
    QVERIFY(devstack.start({"--head-ms", "300"}));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, devstack.port());
    QVERIFY(s.waitForConnected(5000));
    s.write("GET /terms HTTP/1.1\r\nHost: vexal.localhost\r\n");
    QVERIFY(s.waitForBytesWritten(5000));
    QTest::qWait(500);
    s.write("Accept: */*\r\n");
    QByteArray answer;
    QTRY_VERIFY((answer += s.readAll()).contains("\r\n\r\n"));
    QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
    // A head sent at once is answered as usual.
    QCOMPARE(termsStatus(devstack.port()), 200);
  }

  void theOpenFileLimitIsRaisedToTheHardOne() {
    // Started with a soft limit far below the hard one, as desktop sessions usually do.
    rlimit own{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &own), 0);
    const rlimit low{qMin<rlim_t>(256, own.rlim_max), own.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
    DevstackProcess devstack;
    const bool started = devstack.start();
    setrlimit(RLIMIT_NOFILE, &own);
    QVERIFY(started);
    rlimit seen{};
    QCOMPARE(prlimit(pid_t(devstack.pid()), RLIMIT_NOFILE, nullptr, &seen), 0);
    QCOMPARE(seen.rlim_cur, own.rlim_max);
  }

  void runningOutOfFileHandlesIsSurvived() {
    DevstackProcess devstack;
    QVERIFY(devstack.start());
    QVERIFY(answersWith(devstack.port(), 200));
    // Leave the stand-in only a few handles more than it holds now.
    const qint64 open = QDir(QStringLiteral("/proc/%1/fd").arg(devstack.pid()))
                            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                            .size();
    rlimit low{rlim_t(open + 6), rlim_t(open + 6)};
    QCOMPARE(prlimit(pid_t(devstack.pid()), RLIMIT_NOFILE, &low, nullptr), 0);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 40; ++i) flood.push_back(openIdle(devstack.port()));
    QTest::qWait(300);
    flood.clear();
    // Every handle is given back; new requests are answered again.
    QVERIFY(answersWith(devstack.port(), 200));
    QVERIFY(devstack.running());
  }
};

VEXAL_TEST_MAIN(DevstackConnectionsTest)
#include "tst_devstack_connections.moc"
