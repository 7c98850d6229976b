#pragma once

#include "platform/memory_policy.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Lets go of `value` on a worker thread and gives the freed memory back to the system there: the
// last reference to hundreds of megabytes takes tens of milliseconds to give back, longer than a
// frame of the UI thread. The future finishes once it is given back.
template <typename T>
QFuture<void> releaseOnWorker(T value) {
  return QtConcurrent::run([held = std::move(value)]() mutable {
    { T gone = std::move(held); }
    giveFreedMemoryBack();
  });
}
