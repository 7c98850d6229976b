#pragma once

// The one way a test waits for asynchronous work: the work is a task (often the whole test body,
// written as a coroutine), run by a local event loop under one time limit.
//
//   QVERIFY(testsupport::awaitTask([&]() -> QCoro::Task<> {
//     const auto answer = co_await ApiService::sendOtp(mobile);
//     CO_COMPARE(answer.success, true);
//   }()));
//
// Qt's QVERIFY/QCOMPARE leave the test function with `return`, which a coroutine cannot; inside a
// coroutine body CO_VERIFY/CO_COMPARE record the same failure and leave with `co_return`.

#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <source_location>

#include <qcoro/qcorotask.h>

namespace testsupport {

// Long enough for a loaded machine; a task that takes this long has hung.
inline constexpr int kTaskLimitMs = 30000;

namespace detail {

// Runs a local event loop until `finished` is set or `ms` have passed; answers whether it finished.
inline bool runUntil(const std::shared_ptr<bool> &finished,
                     const std::shared_ptr<QPointer<QEventLoop>> &slot, int ms) {
  if (*finished) return true;
  QEventLoop loop;
  *slot = &loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  limit.start(ms);
  loop.exec();
  *slot = nullptr;
  return *finished;
}

inline void finish(const std::shared_ptr<bool> &finished,
                   const std::shared_ptr<QPointer<QEventLoop>> &slot) {
  *finished = true;
  if (*slot) (*slot)->quit();
}

inline void reportThrown(const std::exception &error) {
  qWarning("the awaited task threw: %s", error.what());
}

}  // namespace detail

// Runs the event loop until `task` ends, at most `ms`. Answers its value; none when the time ran
// out or the task threw (the exception's text is written to the test log).
template <typename T>
std::optional<T> awaitTask(QCoro::Task<T> task, int ms = kTaskLimitMs) {
  auto finished = std::make_shared<bool>(false);
  auto slot = std::make_shared<QPointer<QEventLoop>>();
  auto out = std::make_shared<std::optional<T>>();
  task.then(
      [finished, slot, out](T value) {
        *out = std::move(value);
        detail::finish(finished, slot);
      },
      [finished, slot](const std::exception &error) {
        detail::reportThrown(error);
        detail::finish(finished, slot);
      });
  detail::runUntil(finished, slot, ms);
  return *out;
}

// The same for a task without a value: answers whether it ended, in time and without throwing.
inline bool awaitTask(QCoro::Task<> task, int ms = kTaskLimitMs) {
  auto finished = std::make_shared<bool>(false);
  auto slot = std::make_shared<QPointer<QEventLoop>>();
  auto ok = std::make_shared<bool>(false);
  task.then(
      [finished, slot, ok] {
        *ok = true;
        detail::finish(finished, slot);
      },
      [finished, slot](const std::exception &error) {
        detail::reportThrown(error);
        detail::finish(finished, slot);
      });
  detail::runUntil(finished, slot, ms);
  return *ok;
}

// For work whose end the test goes on from: waits like awaitTask and answers the task's value;
// when the time runs out or the task throws, the test is marked failed (at the caller's line) and
// a default value comes back, so the test goes on to its next check instead of waiting for ever.
template <typename T>
T awaitOrFail(QCoro::Task<T> task, int ms = kTaskLimitMs,
              std::source_location where = std::source_location::current()) {
  std::optional<T> value = awaitTask(std::move(task), ms);
  if (!value) {
    QTest::qFail("the awaited task did not finish in time", where.file_name(), int(where.line()));
    return T{};
  }
  return std::move(*value);
}

inline void awaitOrFail(QCoro::Task<> task, int ms = kTaskLimitMs,
                        std::source_location where = std::source_location::current()) {
  if (!awaitTask(std::move(task), ms))
    QTest::qFail("the awaited task did not finish in time", where.file_name(), int(where.line()));
}

}  // namespace testsupport

#define CO_VERIFY(statement)                                                               \
  do {                                                                                     \
    if (!QTest::qVerify(static_cast<bool>(statement), #statement, "", __FILE__, __LINE__)) \
      co_return;                                                                           \
  } while (false)

#define CO_VERIFY2(statement, description)                                                 \
  do {                                                                                     \
    if (!QTest::qVerify(static_cast<bool>(statement), #statement, (description), __FILE__, \
                        __LINE__))                                                         \
      co_return;                                                                           \
  } while (false)

#define CO_COMPARE(actual, expected)                                                           \
  do {                                                                                         \
    if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__)) co_return; \
  } while (false)
