#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

// What happened to a picture, and when.
struct HistoryEvent {
  enum class Kind { made, saved, savedByWebApp, sentToPhone, receivedFromPhone, deletedInLibrary };

  // The picture's SHA-1, 20 bytes. Left empty, the event is the picture's that the newest earlier
  // event with the same path names (a file deleted can no longer be read); a path the history
  // never knew records nothing.
  QByteArray sha1;
  Kind kind = Kind::made;
  qint64 at = 0;  // milliseconds since the epoch
  QString path;   // where it was saved, received or deleted; empty when it has no file
  // The picture's facts, kept from the first event that knows them.
  qint64 size = -1;
  QString type;      // its media type ("image/png")
  QString keptPath;  // the studio's own copy of the picture, when this event made one
};

// One picture of the history, with the kinds of events it has had.
struct HistoryPicture {
  QByteArray sha1;
  qint64 firstSeen = 0;
  qint64 size = -1;
  QString type;
  QSet<HistoryEvent::Kind> marks;
  QString lastPath;  // the newest event's file, when one had a file
  QString keptPath;  // the studio's own copy, when it keeps one
};

// When queued events are written.
struct HistoryTiming {
  int batchDelayMs = 250;  // how long an event may wait for others to share its write
  int batchSize = 64;      // a batch this full is written at once
};

// Which pictures the history shows.
enum class HistoryFilter { all, studio, webApp, sentToPhone, fromPhone };

// The picture history: one row per picture, by its SHA-1, and the events of its life, in an SQLite
// database (WAL) in the studio data folder. Every statement runs on the store's own thread; the
// UI thread only queues events, which are written in batches, and awaits what it reads.
//
// The file carries its schema version (SQLite's user_version) and is brought up to the current
// one step by step when opened. A file that cannot be read as a database is moved aside (one log
// line) and a new one started; a file from a newer version is left as it is and the history is
// off for the run. Nothing else in the application fails because of the history.
class HistoryStore : public QObject {
  Q_OBJECT
 public:
  static constexpr int schemaVersion = 2;

  using Timing = HistoryTiming;

  explicit HistoryStore(QString file, Timing timing = {}, QObject *parent = nullptr);
  // Writes what is still queued, then closes the database on its thread.
  ~HistoryStore() override;

  // Opens (or creates) the database. False when the history is off for this run.
  QCoro::Task<bool> open();
  bool isOpen() const { return _open; }

  // Queues an event; it reaches the file with the next batch (events queued while the database
  // opens wait for it, and go when it does not open).
  void record(HistoryEvent event);
  // Writes every queued event. False when a write failed or the history is off.
  QCoro::Task<bool> flush();

  // Newest first (by first seen), after writing what is queued.
  QCoro::Task<QList<HistoryPicture>> pictures(HistoryFilter filter, int offset, int limit);
  // The pictures among `sha1s` that the history knows, newest first.
  QCoro::Task<QList<HistoryPicture>> picturesWith(QList<QByteArray> sha1s);

 private:
  void writeSoon();

  QString _file;
  QString _connection;
  Timing _timing;
  // One thread that never expires: an SQLite connection belongs to the thread that opened it.
  QThreadPool _thread;
  QTimer _batchTimer;
  QList<HistoryEvent> _queued;
  bool _opening = false;
  bool _open = false;
};
