#pragma once

#include <QFuture>

// Gives the memory freed in the C library's heaps back to the system. glibc serves blocks of a
// few MiB from its heaps once blocks that large have been freed, and keeps them resident after
// they are freed in turn: pictures gathered, decoded and let go each time the send-to-phone
// dialog opens would stay resident for good. Nothing where the C library is not glibc.
//
// The walk holds each heap's lock while it runs, so any thread that allocates meanwhile waits:
// the window waited 30-60 ms when it ran right as the send-to-phone dialog appeared. So requests
// (from any thread) are gathered, and the walk runs on a worker once none came for
// `kFreedMemoryQuietMs`, when the window is likely at rest. The future finishes once the memory
// is given back. See releaseOnWorker for letting go of large data.
QFuture<void> giveFreedMemoryBackSoon();

inline constexpr int kFreedMemoryQuietMs = 1500;
