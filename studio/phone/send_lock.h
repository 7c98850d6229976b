#pragma once

#include "platform/wakeup.h"

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

// Keeps outgoing messages in order: each task handed to run() starts once every task handed
// earlier has finished, successfully or not. The caller gets the task's own result or failure;
// a failure never stops the tasks behind it.
class SendLock {
 public:
  template <typename T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> task) {
    // The place in the queue is taken synchronously, in call order; the lock itself is not
    // touched after that, so it may go away while tasks still wait.
    std::shared_ptr<Turn> previous = std::exchange(_tail, std::make_shared<Turn>());
    const std::shared_ptr<Turn> mine = _tail;
    const std::function<bool()> previousDone = [previous] { return previous->done; };
    co_await waitUntil(previous->wake, previousDone, std::chrono::milliseconds(-1));
    const Release release{mine};
    co_return co_await task();
  }

 private:
  struct Turn {
    bool done = false;
    std::shared_ptr<Wakeup> wake = std::make_shared<Wakeup>();
  };
  // Ends a turn whichever way the task ends.
  struct Release {
    std::shared_ptr<Turn> turn;
    ~Release() {
      turn->done = true;
      emit turn->wake->fired();
    }
  };

  std::shared_ptr<Turn> _tail = [] {
    auto t = std::make_shared<Turn>();
    t->done = true;
    return t;
  }();
};
