/*
 * Records picture events into a HistoryStore. noteFile hashes a file and reads its media type on
 * the work pool, noteBytes hashes bytes it is given there, and noteGone records a path with no
 * hash. Every result reaches _queue on this object's thread, which records it in the store and
 * then emits noted. Constructing a history makes it the current one and remembers the one before
 * it, which comes back when this one is destroyed while still current.
 */
#include "services/picture_history.h"

#include "platform/content_hash.h"
#include "platform/work_pool.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QPointer>
#include <QtConcurrent>

namespace {

// The newest history; each constructor pushes onto it, keeping the previous one in _before.
PictureHistory *g_current = nullptr;

// Every path the history keeps is absolute and clean, so one file has one name in it.
QString canonicalPath(const QString &path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The history is of pictures; other files sent or received leave no trace in it.
bool isPicture(const QString &type) { return type.startsWith(QLatin1String("image/")); }

// MatchDefault lets both the file's name and its contents decide the type.
QString typeOfFile(const QString &path) {
  return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchDefault).name();
}

}  // namespace

PictureHistory::PictureHistory(HistoryStore &store, QObject *parent)
    : QObject(parent), _store(store), _before(g_current) {
  g_current = this;
}

// Only the current history hands the place back; destroying an older one leaves current()
// unchanged.
PictureHistory::~PictureHistory() {
  if (g_current == this) g_current = _before;
}

PictureHistory *PictureHistory::current() { return g_current; }

void PictureHistory::noteFile(Kind kind, const QString &path) {
  HistoryEvent event;
  event.kind = kind;
  event.at = QDateTime::currentMSecsSinceEpoch();
  event.path = canonicalPath(path);
  // Parented to this and connected with this as context, so no result is queued once the history
  // is gone.
  auto *watcher = new QFutureWatcher<HistoryEvent>(this);
  connect(watcher, &QFutureWatcher<HistoryEvent>::finished, this, [this, watcher] {
    watcher->deleteLater();
    HistoryEvent hashed = watcher->result();
    // An unreadable file leaves sha1 empty. The type is known only after the worker ran, so
    // non-pictures are dropped here rather than before hashing.
    if (!hashed.sha1.isEmpty() && isPicture(hashed.type)) _queue(std::move(hashed));
  });
  // The worker fills its own copy of event, and result() hands that filled copy to the handler
  // above.
  watcher->setFuture(QtConcurrent::run(workPool(), [event]() mutable {
    if (const auto digest = content_hash::sha1OfFile(event.path)) {
      event.sha1 = digest->sha1;
      event.size = digest->size;
      event.type = typeOfFile(event.path);
    }
    return event;
  }));
}

void PictureHistory::noteBytes(Kind kind, const QByteArray &bytes, const QString &type,
                               const QString &path) {
  // The caller names the type, so a non-picture is dropped before any hashing.
  if (!isPicture(type)) return;
  HistoryEvent event;
  event.kind = kind;
  event.at = QDateTime::currentMSecsSinceEpoch();
  // An empty path stays empty: a picture without a file.
  event.path = path.isEmpty() ? QString() : canonicalPath(path);
  event.size = bytes.size();
  event.type = type;
  auto *watcher = new QFutureWatcher<QByteArray>(this);
  connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, event]() mutable {
    watcher->deleteLater();
    event.sha1 = watcher->result();
    _queue(std::move(event));
  });
  watcher->setFuture(QtConcurrent::run(workPool(), [bytes] { return content_hash::sha1(bytes); }));
}

// Nothing is read, since the file may already be gone; the event is queued at once with no hash or
// type.
void PictureHistory::noteGone(Kind kind, const QString &path) {
  HistoryEvent event;
  event.kind = kind;
  event.at = QDateTime::currentMSecsSinceEpoch();
  event.path = canonicalPath(path);
  _queue(std::move(event));
}

void PictureHistory::_queue(HistoryEvent event) {
  _store.record(event);
  emit noted(event);
}
