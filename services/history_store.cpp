/*
 * Keeps the picture history in an SQLite file, with every database statement run as a job on a
 * one-thread pool that owns the connection. open() hands openOrStartAgain to that thread, which
 * checks the file, migrates it, and on damage moves it aside and tries once more. record() queues
 * events on the calling thread; a single-shot timer or a full batch passes them to writeOnThread
 * in one transaction. pictures() and picturesWith() pass the queue on first, so their read job
 * runs after the write. The destructor writes what is still queued and then closes the connection
 * on the same thread.
 */
#include "services/history_store.h"

#include "platform/console.h"

#include <qcoro/qcorofuture.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtConcurrent>

namespace {

using Kind = HistoryEvent::Kind;

// Stored by name, so the file reads plainly and a later kind needs no renumbering.
const QList<QPair<Kind, QString>> &kindNames() {
  static const QList<QPair<Kind, QString>> names = {
      {Kind::made, QStringLiteral("made")},
      {Kind::saved, QStringLiteral("saved")},
      {Kind::savedByWebApp, QStringLiteral("webapp-saved")},
      {Kind::sentToPhone, QStringLiteral("sent")},
      {Kind::receivedFromPhone, QStringLiteral("received")},
      {Kind::deletedInLibrary, QStringLiteral("deleted")},
  };
  return names;
}

// A linear scan of the six-entry table; a kind missing from it yields an empty name.
QString nameOf(Kind kind) {
  for (const auto &[k, name] : kindNames())
    if (k == kind) return name;
  return {};
}

// A name the table lacks gives nullopt, so readPictures drops that mark instead of failing.
std::optional<Kind> kindNamed(const QString &name) {
  for (const auto &[k, n] : kindNames())
    if (n == name) return k;
  return std::nullopt;
}

// The statements that bring a file from version N to N + 1, at index N.
const QList<QStringList> &migrations() {
  // A new file (user_version 0) runs both steps; a version-1 file runs only the second, which adds
  // the indexes and kept_path.
  static const QList<QStringList> steps = {
      {QStringLiteral("CREATE TABLE pictures (sha1 TEXT PRIMARY KEY, first_seen INTEGER NOT NULL,"
                      " size INTEGER NOT NULL DEFAULT -1, type TEXT NOT NULL DEFAULT '')"),
       QStringLiteral("CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                      " sha1 TEXT NOT NULL REFERENCES pictures(sha1), kind TEXT NOT NULL,"
                      " at INTEGER NOT NULL, path TEXT)")},
      {QStringLiteral("CREATE INDEX events_by_picture ON events(sha1, at)"),
       QStringLiteral("CREATE INDEX pictures_by_first_seen ON pictures(first_seen)"),
       // Where a copy of the picture is kept by the studio, when one is.
       QStringLiteral("ALTER TABLE pictures ADD COLUMN kept_path TEXT")},
  };
  return steps;
}
// Raising schemaVersion breaks the build here until this check is updated with it.
static_assert(HistoryStore::schemaVersion == 2, "a new version needs its migration step");

enum class Opened { ready, newer, damaged };

// On the store's thread: opens the file and brings it to the current version.
Opened openOnThread(const QString &connection, const QString &file, int *version) {
  // The connection is registered under the store's unique name and belongs to the calling thread,
  // which is the store's pool thread.
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
  db.setDatabaseName(file);
  if (!db.open()) return Opened::damaged;
  QSqlQuery q(db);
  // SQLite opens anything lazily; the first read of its pages tells whether it is a database.
  if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != u"ok")
    return Opened::damaged;
  // A newly created empty file reports 0, so every migration step runs.
  if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) return Opened::damaged;
  *version = q.value(0).toInt();
  if (*version > HistoryStore::schemaVersion) return Opened::newer;
  // foreign_keys makes events.sha1 checked against pictures, which is why writeOnThread inserts
  // the picture row before its event.
  for (const char *pragma :
       {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"})
    if (!q.exec(QString::fromLatin1(pragma))) return Opened::damaged;
  // Each step commits together with its version bump: if step 1 fails after step 0 committed, the
  // file stays at version 1.
  for (int from = *version; from < HistoryStore::schemaVersion; ++from) {
    if (!db.transaction()) return Opened::damaged;
    bool ok = true;
    // The && stops running the step's statements at the first failure.
    for (const QString &sql : migrations()[from]) ok = ok && q.exec(sql);
    ok = ok && q.exec(QStringLiteral("PRAGMA user_version = %1").arg(from + 1));
    if (!ok || !db.commit()) {
      db.rollback();
      return Opened::damaged;
    }
  }
  return Opened::ready;
}

// The handle lives in its own scope because it must be gone before removeDatabase drops the
// connection by name.
void closeOnThread(const QString &connection) {
  {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (db.isValid()) db.close();
  }
  QSqlDatabase::removeDatabase(connection);
}

// The file and its WAL companions under a name that says what happened, beside it.
QString moveAside(const QString &file) {
  // The UTC stamp has millisecond precision, so two moves of the same file get different names.
  const QString aside =
      file + QStringLiteral(".damaged-") +
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
  for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
    if (QFileInfo::exists(file + suffix)) QFile::rename(file + suffix, aside + suffix);
  return aside;
}

// ready means usable; newerVersion is nonzero only for a newer file; movedTo is set only when the
// file was moved aside.
struct OpenOutcome {
  bool ready = false;
  int newerVersion = 0;
  QString movedTo;
};

// Tries only once more after moving the file aside. When not ready, the connection is removed so a
// later open() can register the same name.
OpenOutcome openOrStartAgain(const QString &connection, const QString &file) {
  OpenOutcome outcome;
  int version = 0;
  Opened opened = openOnThread(connection, file, &version);
  if (opened == Opened::damaged) {
    closeOnThread(connection);
    outcome.movedTo = moveAside(file);
    opened = openOnThread(connection, file, &version);
  }
  if (opened == Opened::newer) outcome.newerVersion = version;
  outcome.ready = opened == Opened::ready;
  if (!outcome.ready) closeOnThread(connection);
  return outcome;
}

// The whole batch is one transaction: one failing event rolls back every event in it.
bool writeOnThread(const QString &connection, const QList<HistoryEvent> &events) {
  QSqlDatabase db = QSqlDatabase::database(connection, false);
  if (!db.isOpen() || !db.transaction()) return false;
  QSqlQuery picture(db);
  // The first event that knows the size or the type sets it; the earliest event sets first seen.
  picture.prepare(QStringLiteral(
      "INSERT INTO pictures (sha1, first_seen, size, type) VALUES (?, ?, ?, COALESCE(?, ''))"
      " ON CONFLICT(sha1) DO UPDATE SET"
      " first_seen = MIN(pictures.first_seen, excluded.first_seen),"
      " size = CASE WHEN pictures.size < 0 THEN excluded.size ELSE pictures.size END,"
      " type = CASE WHEN pictures.type = '' THEN excluded.type ELSE pictures.type END"));
  QSqlQuery event(db);
  // Runs after the picture upsert for the same event, so the foreign key always finds its row.
  event.prepare(QStringLiteral("INSERT INTO events (sha1, kind, at, path) VALUES (?, ?, ?, ?)"));
  QSqlQuery kept(db);
  kept.prepare(QStringLiteral("UPDATE pictures SET kept_path = ? WHERE sha1 = ?"));
  QSqlQuery byPath(db);
  byPath.prepare(QStringLiteral(
      "SELECT sha1 FROM events WHERE path = ? AND at <= ? ORDER BY at DESC, id DESC LIMIT 1"));
  for (const HistoryEvent &e : events) {
    QString sha1 = QString::fromLatin1(e.sha1.toHex());
    // With no SHA-1 the event borrows the picture of the newest earlier event on the same path:
    // saved to P at 100 as X, deleted from P at 200 with no SHA-1, it is recorded for X. With no
    // path, or no such event, the event is skipped.
    if (sha1.isEmpty()) {
      if (e.path.isEmpty()) continue;
      byPath.addBindValue(e.path);
      byPath.addBindValue(e.at);
      if (!byPath.exec() || !byPath.next()) continue;
      sha1 = byPath.value(0).toString();
      byPath.finish();
    }
    // Bound in placeholder order; a size of -1 leaves the stored size open for a later event.
    picture.addBindValue(sha1);
    picture.addBindValue(e.at);
    picture.addBindValue(e.size);
    picture.addBindValue(e.type);
    event.addBindValue(sha1);
    event.addBindValue(nameOf(e.kind));
    event.addBindValue(e.at);
    // An empty path is stored as NULL, so it is never picked as lastPath and never matched by
    // path.
    event.addBindValue(e.path.isEmpty() ? QVariant() : QVariant(e.path));
    bool ok = picture.exec() && event.exec();
    if (ok && !e.keptPath.isEmpty()) {
      kept.addBindValue(e.keptPath);
      kept.addBindValue(sha1);
      ok = kept.exec();
    }
    if (!ok) {
      // The message is taken from the first of the three queries that reports an error.
      console::line(QStringLiteral("history: an event was not written: ") +
                    (picture.lastError().isValid() ? picture.lastError()
                     : event.lastError().isValid() ? event.lastError()
                                                   : kept.lastError())
                        .text());
      db.rollback();
      return false;
    }
  }
  return db.commit();
}

// Builds the WHERE text; kind names are inlined in quotes, and they come only from the fixed
// table.
QString filterClause(HistoryFilter filter) {
  const auto having = [](QStringList kinds) {
    for (QString &k : kinds) k = QLatin1Char('\'') + k + QLatin1Char('\'');
    return QStringLiteral(
               "EXISTS (SELECT 1 FROM events f WHERE f.sha1 = p.sha1 AND f.kind IN (%1))")
        .arg(kinds.join(u','));
  };
  switch (filter) {
    case HistoryFilter::all:
      // "1" matches every row.
      return QStringLiteral("1");
    case HistoryFilter::studio:
      return having({nameOf(Kind::made), nameOf(Kind::saved)});
    case HistoryFilter::webApp:
      return having({nameOf(Kind::savedByWebApp)});
    case HistoryFilter::sentToPhone:
      return having({nameOf(Kind::sentToPhone)});
    case HistoryFilter::fromPhone:
      return having({nameOf(Kind::receivedFromPhone)});
  }
  // Reached only for a value outside the enum's named cases.
  return QStringLiteral("1");
}

// The rows a picture query answers, in the columns pictureQuery() selects.
QList<HistoryPicture> readPictures(QSqlQuery &q) {
  QList<HistoryPicture> out;
  // A failed query gives an empty list, the same as no rows.
  if (!q.exec()) return out;
  while (q.next()) {
    HistoryPicture picture;
    // SHA-1s are stored as hex text and decoded back to bytes here.
    picture.sha1 = QByteArray::fromHex(q.value(0).toString().toLatin1());
    picture.firstSeen = q.value(1).toLongLong();
    picture.size = q.value(2).toLongLong();
    picture.type = q.value(3).toString();
    // group_concat gives, for example, "made,sent", which becomes the marks made and sentToPhone.
    for (const QString &name : q.value(4).toString().split(u',', Qt::SkipEmptyParts))
      if (const auto kind = kindNamed(name)) picture.marks.insert(*kind);
    picture.lastPath = q.value(5).toString();
    picture.keptPath = q.value(6).toString();
    out.append(picture);
  }
  return out;
}

// The pictures `where` picks, newest first, with their marks, newest path and kept copy.
QString pictureQuery(const QString &where) {
  // Ties on first_seen are broken by sha1, so paging with LIMIT and OFFSET stays stable between
  // calls.
  return QStringLiteral(
             "SELECT p.sha1, p.first_seen, p.size, p.type,"
             " (SELECT group_concat(DISTINCT e.kind) FROM events e WHERE e.sha1 = p.sha1),"
             " (SELECT e.path FROM events e WHERE e.sha1 = p.sha1 AND e.path IS NOT NULL"
             "  ORDER BY e.at DESC, e.id DESC LIMIT 1),"
             " p.kept_path"
             " FROM pictures p WHERE %1 ORDER BY p.first_seen DESC, p.sha1")
      .arg(where);
}

QList<HistoryPicture> readWithOnThread(const QString &connection, const QList<QByteArray> &sha1s) {
  QSqlDatabase db = QSqlDatabase::database(connection, false);
  // An empty list returns at once, since "IN ()" would not be a valid statement.
  if (!db.isOpen() || sha1s.isEmpty()) return {};
  QStringList marks;
  // One placeholder per SHA-1: three give "p.sha1 IN (?,?,?)".
  for (qsizetype i = 0; i < sha1s.size(); ++i) marks.append(QStringLiteral("?"));
  QSqlQuery q(db);
  q.prepare(pictureQuery(QStringLiteral("p.sha1 IN (%1)").arg(marks.join(u','))));
  for (const QByteArray &sha1 : sha1s) q.addBindValue(QString::fromLatin1(sha1.toHex()));
  return readPictures(q);
}

QList<HistoryPicture> readOnThread(const QString &connection, HistoryFilter filter, int offset,
                                   int limit) {
  QSqlDatabase db = QSqlDatabase::database(connection, false);
  if (!db.isOpen()) return {};
  QSqlQuery q(db);
  // Paging follows the ordering: offset 40 with limit 20 yields the 41st to 60th pictures.
  q.prepare(pictureQuery(filterClause(filter)) + QStringLiteral(" LIMIT ? OFFSET ?"));
  q.addBindValue(limit);
  q.addBindValue(offset);
  return readPictures(q);
}

}  // namespace

HistoryStore::HistoryStore(QString file, Timing timing, QObject *parent)
    : QObject(parent),
      _file(std::move(file)),
      _connection(QStringLiteral("history-%1").arg(quintptr(this), 0, 16)),
      _timing(timing) {
  // One thread runs jobs in the order they are submitted; no expiry keeps it alive, because the
  // connection belongs to it.
  _thread.setMaxThreadCount(1);
  _thread.setExpiryTimeout(-1);
  _batchTimer.setSingleShot(true);
  _batchTimer.setInterval(_timing.batchDelayMs);
  connect(&_batchTimer, &QTimer::timeout, this, &HistoryStore::writeSoon);
}

HistoryStore::~HistoryStore() {
  _batchTimer.stop();
  // Closing the application: the last events are written before the database closes.
  // Waiting on a future could run its job on this thread instead; the pool is waited for.
  const QList<HistoryEvent> events = std::exchange(_queued, {});
  // Captures copies, because the object is being destroyed; a store that never opened only closes.
  const QFuture<void> closed = QtConcurrent::run(&_thread, [c = _connection, events, open = _open] {
    if (open && !events.isEmpty()) writeOnThread(c, events);
    closeOnThread(c);
  });
  Q_UNUSED(closed);
  _thread.waitForDone();
}

QCoro::Task<bool> HistoryStore::open() {
  if (_open) co_return true;
  QPointer<HistoryStore> self(this);
  // While set, record() queues events instead of dropping them.
  _opening = true;
  QFuture<OpenOutcome> opening =
      QtConcurrent::run(&_thread, [c = _connection, f = _file] { return openOrStartAgain(c, f); });
  const OpenOutcome outcome = co_await opening;
  // The store may have been destroyed while the open job ran.
  if (!self) co_return false;
  if (!outcome.movedTo.isEmpty())
    console::line(QStringLiteral("history: the database could not be read; it was moved to %1 "
                                 "and a new one started")
                      .arg(QFileInfo(outcome.movedTo).fileName()));
  if (outcome.newerVersion > 0)
    console::line(QStringLiteral("history: the database is from a newer version (%1); the "
                                 "history is off for this run")
                      .arg(outcome.newerVersion));
  _opening = false;
  _open = outcome.ready;
  // A failed open drops what was queued; a successful one starts the timer rather than writing at
  // once.
  if (!_open)
    _queued.clear();
  else if (!_queued.isEmpty())
    _batchTimer.start();
  co_return _open;
}

// Events are dropped before open() is called or after it failed; while opening they only queue.
// With the default timing, the 64th queued event is written at once.
void HistoryStore::record(HistoryEvent event) {
  if (!_open && !_opening) return;
  _queued.append(std::move(event));
  if (!_open) return;
  if (_queued.size() >= _timing.batchSize)
    writeSoon();
  else if (!_batchTimer.isActive())
    _batchTimer.start();
}

// Called by the timer, by record() at a full batch, and before each read; stopping the timer
// avoids a second, empty pass.
void HistoryStore::writeSoon() {
  _batchTimer.stop();
  if (!_open || _queued.isEmpty()) return;
  // The store's one thread takes its jobs in order, so a later read or flush sees this batch.
  const QFuture<void> written = QtConcurrent::run(
      &_thread,
      [c = _connection, events = std::exchange(_queued, {})] { writeOnThread(c, events); });
  Q_UNUSED(written);
}

// The result covers only this batch; batches handed over earlier by writeSoon report no outcome.
QCoro::Task<bool> HistoryStore::flush() {
  if (!_open) co_return false;
  _batchTimer.stop();
  QPointer<HistoryStore> self(this);
  QFuture<bool> writing =
      QtConcurrent::run(&_thread, [c = _connection, events = std::exchange(_queued, {})] {
        return events.isEmpty() || writeOnThread(c, events);
      });
  const bool ok = co_await writing;
  co_return self &&ok;
}

QCoro::Task<QList<HistoryPicture>> HistoryStore::pictures(HistoryFilter filter, int offset,
                                                          int limit) {
  if (!_open) co_return {};
  // Submits any queued batch first, so this read job runs after it.
  writeSoon();
  QFuture<QList<HistoryPicture>> reading = QtConcurrent::run(
      &_thread,
      [c = _connection, filter, offset, limit] { return readOnThread(c, filter, offset, limit); });
  co_return co_await reading;
}

QCoro::Task<QList<HistoryPicture>> HistoryStore::picturesWith(QList<QByteArray> sha1s) {
  if (!_open) co_return {};
  writeSoon();
  QFuture<QList<HistoryPicture>> reading =
      QtConcurrent::run(&_thread, [c = _connection, sha1s] { return readWithOnThread(c, sha1s); });
  co_return co_await reading;
}
