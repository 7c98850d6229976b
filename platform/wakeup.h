#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

// A signal to wait on that outlives the object it speaks for: a waiting flow holds it through a
// shared pointer, so it always wakes up (for example when the socket it waits for is deleted)
// instead of hanging on a signal of an object that no longer exists.
class Wakeup : public QObject {
  Q_OBJECT

 public:
  // Awaits the next fired() or the end of `limit` (a negative limit never ends). The flow resumes
  // from the event loop, never inside the emission, and exactly once however often fired() is
  // emitted meanwhile.
  struct Next {
    Wakeup *wake;
    std::chrono::milliseconds limit;
    std::unique_ptr<QObject> context{};

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> flow) {
      context = std::make_unique<QObject>();
      QObject *ctx = context.get();
      auto armed = std::make_shared<bool>(true);
      // The context ends with the wait, and with it the connection and the timer.
      auto resume = [flow, armed, ctx] {
        if (!*armed) return;
        *armed = false;
        QMetaObject::invokeMethod(
            ctx, [flow] { flow.resume(); }, Qt::QueuedConnection);
      };
      QObject::connect(wake, &Wakeup::fired, ctx, resume);
      if (limit.count() >= 0) QTimer::singleShot(limit, ctx, resume);
    }
    // The flow resumes inside a call delivered to the context, so the context goes later.
    void await_resume() noexcept { context.release()->deleteLater(); }
  };

  Next next(std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
    return Next{this, limit};
  }

 signals:
  void fired();
};

// Waits until `ready()` holds, looking again each time `wake` fires; false when `limit` ran out
// first. A negative limit waits without end.
//
// Callers pass `ready` as a named variable, never as a lambda converted in the co_await
// expression itself: GCC 12 destroys such a converted temporary argument twice.
inline QCoro::Task<bool> waitUntil(std::shared_ptr<Wakeup> wake, std::function<bool()> ready,
                                   std::chrono::milliseconds limit) {
  const QDeadlineTimer deadline =
      limit.count() < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limit);
  while (!ready()) {
    if (deadline.hasExpired()) co_return false;
    const auto left = deadline.isForever() ? std::chrono::milliseconds(-1)
                                           : std::chrono::milliseconds(deadline.remainingTime());
    co_await wake->next(left);
  }
  co_return true;
}
