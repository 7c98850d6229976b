#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <functional>

// Decodes tile pictures away from the window's thread: a picture of several megabytes takes tens
// of milliseconds to decode, and the dialog may hold hundreds. Jobs run on the worker's own pool,
// so work left queued when the dialog closes is dropped instead of delaying anything else.
class ThumbnailWorker : public QObject {
  Q_OBJECT
 public:
  // The largest thumbnail edge, in pixels: a 150-pixel tile on a display of up to 2.8 times.
  static constexpr int kMaxEdge = 420;

  explicit ThumbnailWorker(QObject *parent = nullptr);
  ~ThumbnailWorker() override;

  // Decodes `bytes` on the pool and hands the square thumbnail to `done` on the window's thread,
  // unless `receiver` is gone by then; a picture that cannot be decoded gives a null image.
  void request(QObject *receiver, QByteArray bytes, std::function<void(QImage)> done);

  // A centred square of the picture, decoded at no more than kMaxEdge × kMaxEdge.
  static QImage decodeSquare(const QByteArray &bytes);

 private:
  QThreadPool _pool;
};
