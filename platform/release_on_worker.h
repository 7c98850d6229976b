#pragma once

#include "platform/memory_policy.h"
#include "platform/work_pool.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Lets go of `value` on a worker thread, and asks for the freed memory to be given back to the
// system: the last reference to hundreds of megabytes takes tens of milliseconds to let go,
// longer than a frame of the UI thread. The future finishes once the memory is given back.
template <typename T>
QFuture<void> releaseOnWorker(T value) {
  return QtConcurrent::run(workPool(),
                           [held = std::move(value)]() mutable {
                             { T gone = std::move(held); }
                             return giveFreedMemoryBackSoon();
                           })
      .unwrap();
}
