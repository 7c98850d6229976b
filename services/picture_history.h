#pragma once

#include "services/history_store.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// What happens to pictures in this run, written down in the history store. The places where a
// picture is made, saved, sent or received tell it with a path or the picture's bytes; the
// picture is hashed on a worker and its event queued in the store with the time it was told.
//
// The newest history made is the one the application records into (current()); a run without
// one (most tests) records nothing.
class PictureHistory : public QObject {
  Q_OBJECT
 public:
  using Kind = HistoryEvent::Kind;

  explicit PictureHistory(HistoryStore &store, QObject *parent = nullptr);
  ~PictureHistory() override;

  static PictureHistory *current();

  HistoryStore &store() { return _store; }

  // The file at `path` had `kind` happen to it: it is read and hashed on a worker. Only pictures
  // are recorded: a file that cannot be read, or is of another type, records nothing.
  void noteFile(Kind kind, const QString &path);
  // The picture with these bytes (of media type `type`, at `path` when it has a file).
  void noteBytes(Kind kind, const QByteArray &bytes, const QString &type, const QString &path = {});
  // The file at `path`, gone or going: its picture is the one the history last knew there.
  void noteGone(Kind kind, const QString &path);
  // An event whose picture is known already.
  void note(HistoryEvent event) { _queue(std::move(event)); }

 signals:
  // An event went to the store's queue.
  void noted(const HistoryEvent &event);

 private:
  void _queue(HistoryEvent event);

  HistoryStore &_store;
  PictureHistory *_before = nullptr;
};

// The application's history, or none: what the places that save pictures tell.
namespace picture_history {
inline void noteFile(HistoryEvent::Kind kind, const QString &path) {
  if (PictureHistory *history = PictureHistory::current()) history->noteFile(kind, path);
}
inline void noteBytes(HistoryEvent::Kind kind, const QByteArray &bytes, const QString &type) {
  if (PictureHistory *history = PictureHistory::current()) history->noteBytes(kind, bytes, type);
}
inline void noteGone(HistoryEvent::Kind kind, const QString &path) {
  if (PictureHistory *history = PictureHistory::current()) history->noteGone(kind, path);
}
inline void note(HistoryEvent event) {
  if (PictureHistory *history = PictureHistory::current()) history->note(std::move(event));
}
}  // namespace picture_history
