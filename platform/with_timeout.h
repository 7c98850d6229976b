#pragma once

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace detail {

class TimeoutRelay : public QObject {
  Q_OBJECT
 signals:
  void done();
};

}  // namespace detail

// Waits for `task` at most `timeout`. Answers the task's value, or none when the time ran out.
// The task itself cannot be cancelled: it runs on, and its late result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
  struct State {
    detail::TimeoutRelay relay;
    std::optional<T> value;
    bool finished = false;
  };
  auto state = std::make_shared<State>();
  task.then([state](T value) {
    state->value = std::move(value);
    state->finished = true;
    emit state->relay.done();
  });
  if (!state->finished) co_await qCoro(&state->relay, &detail::TimeoutRelay::done, timeout);
  co_return state->value;
}

// The same for a task without a value: true when it finished in time.
inline QCoro::Task<bool> withTimeout(QCoro::Task<> task, std::chrono::milliseconds timeout) {
  struct State {
    detail::TimeoutRelay relay;
    bool finished = false;
  };
  auto state = std::make_shared<State>();
  task.then([state]() {
    state->finished = true;
    emit state->relay.done();
  });
  if (!state->finished) co_await qCoro(&state->relay, &detail::TimeoutRelay::done, timeout);
  co_return state->finished;
}
