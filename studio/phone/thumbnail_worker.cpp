#include "studio/phone/thumbnail_worker.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

ThumbnailWorker::ThumbnailWorker(QObject *parent) : QObject(parent) {
  // One core for pictures leaves the other to the window and the transfer.
  _pool.setMaxThreadCount(1);
}

ThumbnailWorker::~ThumbnailWorker() {
  _pool.clear();
  _pool.waitForDone();
}

QImage ThumbnailWorker::decodeSquare(const QByteArray &bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (size.isValid() && !size.isEmpty()) {
    // The shorter edge becomes at most kMaxEdge; the reader scales while decoding where the
    // format allows it (JPEG), which saves most of the work for large photos.
    const int shorter = qMin(size.width(), size.height());
    if (shorter > kMaxEdge) {
      size = size.scaled(QSize(kMaxEdge, kMaxEdge), Qt::KeepAspectRatioByExpanding);
      reader.setScaledSize(size);
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  const int shorter = qMin(image.width(), image.height());
  if (shorter > kMaxEdge) {
    image =
        image.scaled(kMaxEdge, kMaxEdge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  }
  const int edge = qMin(qMin(image.width(), image.height()), kMaxEdge);
  image = image.copy((image.width() - edge) / 2, (image.height() - edge) / 2, edge, edge);
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void ThumbnailWorker::request(QObject *receiver, QByteArray bytes,
                              std::function<void(QImage)> done) {
  auto *watcher = new QFutureWatcher<QImage>(receiver);
  connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)] {
    const QFuture<QImage> future = watcher->future();
    watcher->deleteLater();
    if (future.isCanceled() || future.resultCount() == 0) return;
    done(future.result());
  });
  watcher->setFuture(QtConcurrent::run(&_pool, [bytes] { return decodeSquare(bytes); }));
}
