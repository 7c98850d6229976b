#include "screens/library/thumbnail_loader.h"

#include "ui/painting.h"

#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include <qcoro/qcorofuture.h>

namespace {

constexpr int kWorkers = 2;
// Requests kept waiting; a fast scroll forgets the oldest, which are off screen by then.
constexpr int kQueueBound = 64;
// Bytes of decoded thumbnails kept, in KiB (a few screens of tiles at high density).
constexpr int kCacheKiB = 96 * 1024;

}  // namespace

ThumbnailLoader::ThumbnailLoader(int pixels, QObject *parent)
    : QObject(parent), _pixels(pixels), _cache(kCacheKiB) {
  _pool.setMaxThreadCount(kWorkers);
}

ThumbnailLoader::~ThumbnailLoader() {
  _queue.clear();
  _pool.waitForDone();
}

ThumbnailLoader::State ThumbnailLoader::state(const QString &path) const {
  if (_cache.contains(path)) return State::ready;
  if (_failed.contains(path)) return State::failed;
  if (_running.contains(path) || _queue.contains(path)) return State::pending;
  return State::missing;
}

QImage ThumbnailLoader::image(const QString &path) const {
  const QImage *cached = _cache.object(path);
  return cached ? *cached : QImage();
}

void ThumbnailLoader::request(const QString &path) {
  if (state(path) != State::missing) return;
  _queue.append(path);
  if (_queue.size() > kQueueBound) _queue.removeFirst();
  _pump();
}

void ThumbnailLoader::_pump() {
  while (_running.size() < kWorkers && !_queue.isEmpty()) {
    const QString path = _queue.takeLast();
    if (_wanted && !_wanted(path)) continue;
    _running.insert(path);
    _decode(path);
  }
}

QCoro::Task<> ThumbnailLoader::_decode(QString path) {
  QPointer<ThumbnailLoader> self(this);
  const int pixels = _pixels;
  // Named: GCC 12 destroys a capturing temporary inside a co_await expression twice.
  const auto job = [path, pixels] { return decodeSquare(path, pixels); };
  QFuture<QImage> future = QtConcurrent::run(&_pool, job);
  const QImage image = co_await future;
  if (!self) co_return;
  _running.remove(path);
  if (image.isNull()) {
    _failed.insert(path);
  } else {
    _cache.insert(path, new QImage(image), int(image.sizeInBytes() / 1024) + 1);
  }
  emit ready(path);
  _pump();
}

QImage ThumbnailLoader::decodeSquare(const QString &path, int pixels) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && size.width() > pixels && size.height() > pixels) {
    // Let the decoder scale while reading (JPEG decodes at a fraction of its size this way), but
    // never below the square it must cover.
    const qreal scale = std::max(qreal(pixels) / size.width(), qreal(pixels) / size.height());
    reader.setScaledSize(
        QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))));
  }
  const QImage decoded = reader.read();
  if (decoded.isNull()) return {};
  return painting::coverCrop(decoded, QSize(pixels, pixels))
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
