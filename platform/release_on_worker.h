#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// Lets go of `value` on a worker thread: the last reference to hundreds of megabytes takes tens
// of milliseconds to give back, longer than a frame of the UI thread.
template <typename T>
void releaseOnWorker(T value) {
  (void)QtConcurrent::run([held = std::move(value)]() mutable { T gone = std::move(held); });
}
