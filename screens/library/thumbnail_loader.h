#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>

#include <qcoro/qcorotask.h>

// Square thumbnails of picture files, decoded on background threads and kept in a bounded cache,
// so that a folder of a thousand pictures scrolls without waiting for a decoder. Requests queue
// last-in first-out and are dropped when no longer wanted, so a fast scroll decodes what is on
// screen now rather than everything it passed.
class ThumbnailLoader : public QObject {
  Q_OBJECT
 public:
  enum class State { missing, pending, ready, failed };

  // `pixels`: the side of the square thumbnails.
  explicit ThumbnailLoader(int pixels, QObject *parent = nullptr);
  ~ThumbnailLoader() override;

  State state(const QString &path) const;
  // The cached thumbnail; a null image unless the state is ready.
  QImage image(const QString &path) const;

  // Queues `path` unless it is cached, queued, decoding or known to fail.
  void request(const QString &path);
  // Asked before each queued decode starts; false drops the request.
  void setWanted(std::function<bool(const QString &)> wanted) { _wanted = std::move(wanted); }

  // A picture file scaled and cropped to fill a square of `pixels`; null when it cannot be
  // decoded. Safe to call from any thread.
  static QImage decodeSquare(const QString &path, int pixels);

 signals:
  void ready(const QString &path);

 private:
  void _pump();
  QCoro::Task<> _decode(QString path);

  int _pixels;
  QThreadPool _pool;
  QCache<QString, QImage> _cache;
  QSet<QString> _failed;
  QSet<QString> _running;
  QStringList _queue;
  std::function<bool(const QString &)> _wanted;
};
