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

// A value that a callback delivers later (a task's end, an engine's answer), awaited with a time
// limit. Share it between the deliverer and the waiter: whichever outlives the other keeps it.
template <typename T>
class Delivery {
 public:
  void deliver(T value) {
    if (_value) return;
    _value = std::move(value);
    emit _relay.done();
  }
  const std::optional<T> &value() const { return _value; }

  // Waits for the value at most `timeout`; none when the time ran out. A value delivered later is
  // kept but nobody waits for it any more.
  static QCoro::Task<std::optional<T>> await(std::shared_ptr<Delivery> delivery,
                                             std::chrono::milliseconds timeout) {
    if (!delivery->_value) co_await qCoro(&delivery->_relay, &detail::TimeoutRelay::done, timeout);
    co_return delivery->_value;
  }

 private:
  detail::TimeoutRelay _relay;
  std::optional<T> _value;
};

// Waits for `task` at most `timeout`. Answers the task's value, or none when the time ran out.
// The task itself cannot be cancelled: it runs on, and its late result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
  auto delivery = std::make_shared<Delivery<T>>();
  task.then([delivery](T value) { delivery->deliver(std::move(value)); });
  co_return co_await Delivery<T>::await(delivery, timeout);
}

// The same for a task without a value: true when it finished in time.
inline QCoro::Task<bool> withTimeout(QCoro::Task<> task, std::chrono::milliseconds timeout) {
  auto delivery = std::make_shared<Delivery<bool>>();
  task.then([delivery]() { delivery->deliver(true); });
  const std::optional<bool> finished = co_await Delivery<bool>::await(delivery, timeout);
  co_return finished.has_value();
}
