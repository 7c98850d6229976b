#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <optional>

#include <qcoro/qcorotask.h>

namespace testsupport {

// Runs the event loop until `task` finishes (at most `ms`) and answers its value; none on time-out.
template <typename T>
std::optional<T> awaitTask(QCoro::Task<T> task, int ms = 20000) {
  auto out = std::make_shared<std::optional<T>>();
  task.then([out](T value) { *out = std::move(value); });
  QDeadlineTimer deadline(ms);
  while (!out->has_value() && !deadline.hasExpired()) QTest::qWait(5);
  return *out;
}

inline bool awaitTask(QCoro::Task<> task, int ms = 20000) {
  auto done = std::make_shared<bool>(false);
  task.then([done] { *done = true; });
  QDeadlineTimer deadline(ms);
  while (!*done && !deadline.hasExpired()) QTest::qWait(5);
  return *done;
}

}  // namespace testsupport
