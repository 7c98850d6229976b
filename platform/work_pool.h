#pragma once

#include <QThreadPool>

// The pool for the application's own work away from the window's thread: decoding, hashing,
// reading files, letting go of large data. Use it, not QThreadPool::globalInstance() (which is
// what QtConcurrent picks when given no pool): Qt's raster painter splits large fills, image
// draws and smooth scalings over the global pool, and the window's thread waits until every piece
// has run. Queued behind pictures being decoded, a frame waited 20-40 ms for them.
//
// Like the global pool, it is waited for when the application object goes.
QThreadPool *workPool();
