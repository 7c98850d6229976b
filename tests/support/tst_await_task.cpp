// The test wait helper: a task's value when it ends in time, none when it overruns or throws.

#include "support/await_task.h"
#include "support/test_environment.h"

#include <QtTest>

#include <stdexcept>

#include <qcoro/qcorotimer.h>

namespace {

QCoro::Task<int> valueAfter(int delayMs, bool fail) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delayMs);
  co_await timer;
  if (fail) throw std::runtime_error("broken");
  co_return 7;
}

QCoro::Task<> nothingAfter(int delayMs, bool fail) { co_await valueAfter(delayMs, fail); }

}  // namespace

class AwaitTaskTest : public QObject {
  Q_OBJECT

 private slots:
  void awaitsWithinItsLimit_data() {
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<bool>("answers");
    QTest::newRow("ends in time") << 10 << 10000 << false << true;
    QTest::newRow("ends at once") << 0 << 10000 << false << true;
    QTest::newRow("overruns its limit") << 5000 << 50 << false << false;
    QTest::newRow("throws") << 10 << 10000 << true << false;
  }
  void awaitsWithinItsLimit() {
    QFETCH(int, delayMs);
    QFETCH(int, limitMs);
    QFETCH(bool, fail);
    QFETCH(bool, answers);
    if (fail) QTest::ignoreMessage(QtWarningMsg, "the awaited task threw: broken");

    QElapsedTimer clock;
    clock.start();
    const std::optional<int> value = testsupport::awaitTask(valueAfter(delayMs, fail), limitMs);
    QCOMPARE(value.has_value(), answers);
    if (answers) QCOMPARE(*value, 7);
    // An overrun ends at the limit, not when the task would have ended.
    QVERIFY(clock.elapsed() < 4000);

    if (fail) QTest::ignoreMessage(QtWarningMsg, "the awaited task threw: broken");
    QCOMPARE(testsupport::awaitTask(nothingAfter(delayMs, fail), limitMs), answers);
  }

  void coroutineBodyStopsAtItsFirstFailure() {
    int reached = 0;
    // The body's comparison is meant to fail; QEXPECT_FAIL (which cannot stand inside a coroutine)
    // marks it expected, so this test passes when the body stops right there.
    QEXPECT_FAIL("", "the body's own comparison is meant to fail", Abort);
    QVERIFY(testsupport::awaitTask([&]() -> QCoro::Task<> {
      reached = 1;
      CO_COMPARE(co_await valueAfter(0, false), 8);
      reached = 2;
    }()));
    QCOMPARE(reached, 1);
  }
};

VEXAL_TEST_MAIN(AwaitTaskTest)
#include "tst_await_task.moc"
