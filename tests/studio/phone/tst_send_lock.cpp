#include "studio/phone/send_lock.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

class SendLockTest : public QObject {
  Q_OBJECT

 private slots:
  // Tasks run one at a time in the order they were handed over, whatever their own durations.
  void runsInOrderOneAtATime() {
    SendLock lock;
    QStringList log;
    auto step = [&](QString name, std::chrono::milliseconds d) {
      return lock.run<void>([&log, name, d]() -> QCoro::Task<> {
        log << "start " + name;
        co_await QCoro::sleepFor(d);
        log << "end " + name;
      });
    };
    auto a = step("a", 40ms);
    auto b = step("b", 0ms);
    auto c = step("c", 10ms);
    testsupport::awaitOrFail(std::move(c));
    QCOMPARE(log, (QStringList{"start a", "end a", "start b", "end b", "start c", "end c"}));
  }

  // A failing task reports its failure to its own caller and does not stop the ones behind it.
  void failureReachesOnlyItsCaller() {
    SendLock lock;
    QStringList log;
    auto failing = lock.run<int>([&]() -> QCoro::Task<int> {
      co_await QCoro::sleepFor(10ms);
      log << "failing";
      throw std::runtime_error("send failed");
    });
    auto after = lock.run<int>([&]() -> QCoro::Task<int> {
      log << "after";
      co_return 7;
    });
    bool caught = false;
    testsupport::awaitOrFail([&]() -> QCoro::Task<> {
      try {
        co_await failing;
      } catch (const std::runtime_error &e) {
        caught = QString::fromUtf8(e.what()) == u"send failed";
      }
    }());
    QVERIFY(caught);
    QCOMPARE(testsupport::awaitOrFail(std::move(after)), 7);
    QCOMPARE(log, (QStringList{"failing", "after"}));
  }

  // The lock may go away while tasks still wait; they finish in order.
  void outlivedByItsTasks() {
    QStringList log;
    QCoro::Task<> last;
    {
      SendLock lock;
      for (int i = 0; i < 3; ++i)
        last = lock.run<void>([&log, i]() -> QCoro::Task<> {
          co_await QCoro::sleepFor(5ms);
          log << QString::number(i);
        });
    }
    testsupport::awaitOrFail(std::move(last));
    QTRY_COMPARE(log, (QStringList{"0", "1", "2"}));
  }
};

VEXAL_TEST_MAIN(SendLockTest)
#include "tst_send_lock.moc"
