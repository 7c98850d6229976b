#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// A facility call left running while the test drives its dialog: the answer lands in the slot.
template <typename T>
std::shared_ptr<std::optional<T>> startTask(QCoro::Task<T> task) {
  auto slot = std::make_shared<std::optional<T>>();
  task.then([slot](T value) { *slot = std::move(value); });
  return slot;
}
