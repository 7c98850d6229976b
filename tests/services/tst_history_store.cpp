// The picture history on a real SQLite file: traces and filters, batched writes, the last events
// written on close, an older file brought up to date, a damaged file moved aside, a newer one left.

#include "services/history_store.h"
#include "support/await_task.h"
#include "support/log_recorder.h"
#include "support/test_files.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Kind = HistoryEvent::Kind;

// Hashes the name's UTF-8 bytes to the raw 20-byte SHA-1 that stands for a picture. Every event
// below uses this raw form, and so does every HistoryPicture::sha1 it is compared with; none of
// them uses hex.
QByteArray sha1Of(const QString &name) {
  return QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1);
}

// Builds one event for the named picture. The defaults (an empty path, size -1 and an empty type)
// mean the event knows none of these. They are the same defaults the older schema in
// anOlderFileIsBroughtUpToDate gives its columns.
HistoryEvent happened(const QString &picture, Kind kind, qint64 at, const QString &path = {},
                      qint64 size = -1, const QString &type = {}) {
  HistoryEvent e;
  e.sha1 = sha1Of(picture);
  e.kind = kind;
  e.at = at;
  e.path = path;
  e.size = size;
  e.type = type;
  return e;
}

// Timing under which nothing is written until asked.
constexpr HistoryStore::Timing kHeld{60000, 1000};

// A second connection of the test's own, to see what the file holds.
class FileReader {
 public:
  // Registers a second named connection, "reader", beside the store's own. If opening fails, each
  // value() call below fails and yields an invalid QVariant.
  explicit FileReader(const QString &file) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
    db.setDatabaseName(file);
    db.open();
  }
  // The temporary handle dies with the braces, so no QSqlDatabase still refers to "reader" when
  // removeDatabase runs. Qt warns when a connection is removed while a handle to it lives.
  ~FileReader() {
    { QSqlDatabase::database("reader").close(); }
    QSqlDatabase::removeDatabase("reader");
  }
  // Returns the first column of the first row, or an invalid QVariant when the statement fails or
  // returns no row. toInt() on that gives 0, so a count taken before the store has written reads
  // as 0.
  QVariant value(const QString &sql) const {
    QSqlQuery q(QSqlDatabase::database("reader"));
    return q.exec(sql) && q.next() ? q.value(0) : QVariant();
  }
};

// The names of the pictures among `all` that `pictures` holds, in its order.
QStringList namesOf(const QList<HistoryPicture> &pictures, const QStringList &all) {
  // Walks `pictures` in its own order and keeps the names whose hash matches, so the result
  // follows the store's order. A picture whose hash matches no name in `all` leaves no entry.
  QStringList names;
  for (const HistoryPicture &p : pictures)
    for (const QString &name : all)
      if (sha1Of(name) == p.sha1) names << name;
  return names;
}

using testsupport::readFile;

}  // namespace

// Every slot works on the same file path in one temporary directory, which init empties before
// each slot.
class HistoryStoreTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  // This one file name also fixes the pattern of moved-aside copies, history.sqlite.damaged-*,
  // that aDamagedFileIsMovedAside looks for.
  QString file() const { return _dir.filePath("history.sqlite"); }

  // A store filled with five pictures and their lives.
  std::unique_ptr<HistoryStore> filledStore() {
    auto store = std::make_unique<HistoryStore>(file(), kHeld);
    // value_or(false) counts a task that gives no value as a failed open, and the caller then gets
    // a null store.
    if (!testsupport::awaitTask(store->open()).value_or(false)) return nullptr;
    // Times rise picture by picture: dawn 100–120, shop 200, beach 300–310, logo 400, card 500.
    // Listings therefore come back card, logo, beach, shop, dawn.
    store->record(happened("dawn", Kind::made, 100));
    store->record(happened("dawn", Kind::saved, 110, "/pics/dawn.png", 2048, "image/png"));
    store->record(happened("dawn", Kind::sentToPhone, 120));
    store->record(happened("shop", Kind::savedByWebApp, 200, "/dl/shop.jpg", 900, "image/jpeg"));
    // beach carries a size but no type, and its deletion at 310 repeats the same path.
    store->record(happened("beach", Kind::receivedFromPhone, 300, "/in/beach.heic", 5000));
    store->record(happened("beach", Kind::deletedInLibrary, 310, "/in/beach.heic"));
    store->record(happened("logo", Kind::made, 400));
    // card has a path but neither size nor type, so its size stays -1.
    store->record(happened("card", Kind::saved, 500, "/pics/card.png"));
    return store;
  }

 private slots:
  // Removes whatever the previous slot left, including moved-aside copies and SQLite's -wal and
  // -shm side files, so each slot opens against no file.
  void init() {
    for (const QString &name : QDir(_dir.path()).entryList(QDir::Files))
      QFile::remove(_dir.filePath(name));
  }

  void eachPictureHasItsTrace() {
    const auto store = filledStore();
    QVERIFY(store);
    // The arguments read as filter, offset, count; a count of 10 covers all five pictures.
    const auto pictures = testsupport::awaitTask(store->pictures(HistoryFilter::all, 0, 10));
    QVERIFY(pictures);
    const QStringList all{"dawn", "shop", "beach", "logo", "card"};
    QCOMPARE(namesOf(*pictures, all), QStringList({"card", "logo", "beach", "shop", "dawn"}));
    // Index 4 is the last of the newest-first list, the oldest picture.
    const HistoryPicture &dawn = pictures->at(4);
    // firstSeen is the made event at 100, the earliest of dawn's three events.
    QCOMPARE(dawn.firstSeen, 100);
    // The size and type come from the first event that knew them.
    QCOMPARE(dawn.size, 2048);
    QCOMPARE(dawn.type, QStringLiteral("image/png"));
    // marks gathers the kinds of all of a picture's events as a set.
    QCOMPARE(dawn.marks, QSet<Kind>({Kind::made, Kind::saved, Kind::sentToPhone}));
    // The sentToPhone event at 120 has no path, so the latest path is the one saved at 110.
    QCOMPARE(dawn.lastPath, QStringLiteral("/pics/dawn.png"));
    QCOMPARE(pictures->at(2).marks, QSet<Kind>({Kind::receivedFromPhone, Kind::deletedInLibrary}));
    // Index 1 is logo, whose only event has no path, so its lastPath is empty.
    QCOMPARE(pictures->at(1).lastPath, QString());
    // Pages of the list.
    const auto second = testsupport::awaitTask(store->pictures(HistoryFilter::all, 2, 2));
    // Offset 2 with count 2 skips card and logo and returns the third and fourth pictures.
    QCOMPARE(namesOf(*second, all), QStringList({"beach", "shop"}));
    // Some pictures by their SHA-1, one of them unknown.
    const auto some = testsupport::awaitTask(
        store->picturesWith({sha1Of("dawn"), sha1Of("unknown"), sha1Of("logo")}));
    // The answer follows the store's newest-first order, not the order asked, and the unknown hash
    // adds nothing.
    QCOMPARE(namesOf(*some, all), QStringList({"logo", "dawn"}));
    // A picture fetched by hash carries the same marks as it does in the full listing.
    QCOMPARE(some->at(1).marks, dawn.marks);
  }

  // Each row lists what a filter shows from filledStore, newest first. By these rows, studio shows
  // pictures that were made or saved, and leaves out shop, whose only event is savedByWebApp.
  void filters_data() {
    QTest::addColumn<HistoryFilter>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("all") << HistoryFilter::all
                         << QStringList{"card", "logo", "beach", "shop", "dawn"};
    QTest::newRow("studio") << HistoryFilter::studio << QStringList{"card", "logo", "dawn"};
    QTest::newRow("web app") << HistoryFilter::webApp << QStringList{"shop"};
    QTest::newRow("sent to phone") << HistoryFilter::sentToPhone << QStringList{"dawn"};
    QTest::newRow("from phone") << HistoryFilter::fromPhone << QStringList{"beach"};
  }

  // Every row builds its own filled store on a file that init has emptied.
  void filters() {
    QFETCH(HistoryFilter, filter);
    QFETCH(QStringList, shown);
    const auto store = filledStore();
    QVERIFY(store);
    const auto pictures = testsupport::awaitTask(store->pictures(filter, 0, 10));
    QCOMPARE(namesOf(*pictures, {"dawn", "shop", "beach", "logo", "card"}), shown);
  }

  // A path can be reused by a later picture, and an event known only by its path must go to the
  // newest owner of that path.
  void anEventByPathBelongsToThePictureLastSeenThere() {
    const auto store = filledStore();
    QVERIFY(store);
    // Saved as /pics/card.png, then another picture saved under the same name later.
    store->record(happened("redo", Kind::saved, 600, "/pics/card.png"));
    // The event has no sha1, so the store can find its picture only from the path.
    HistoryEvent gone;
    gone.kind = Kind::deletedInLibrary;
    gone.path = "/pics/card.png";
    gone.at = 700;
    store->record(gone);
    // A path the history never knew records nothing.
    gone.path = "/pics/unknown.png";
    // No picture ever had this path, so this event is dropped instead of written.
    store->record(gone);
    const auto pictures = testsupport::awaitTask(store->pictures(HistoryFilter::all, 0, 10));
    const QStringList all{"dawn", "shop", "beach", "logo", "card", "redo"};
    QCOMPARE(namesOf(*pictures, all),
             QStringList({"redo", "card", "logo", "beach", "shop", "dawn"}));
    // redo, saved at 600 under /pics/card.png, receives the deletion at 700.
    QCOMPARE(pictures->at(0).marks, QSet<Kind>({Kind::saved, Kind::deletedInLibrary}));
    // card keeps only its save, even though it used the path first.
    QCOMPARE(pictures->at(1).marks, QSet<Kind>({Kind::saved}));
    FileReader reader(file());
    // The 8 events from filledStore, plus redo's save and the one matched deletion, make 10; the
    // unknown path added none. The count is read from the file itself, so once the pictures()
    // query has run, the waiting events are there.
    QCOMPARE(reader.value("SELECT count(*) FROM events").toInt(), 10);
  }

  // record is called before open() has finished, and the event must wait and be kept, not lost.
  void eventsToldWhileOpeningWaitForIt() {
    HistoryStore store(file(), kHeld);
    auto opening = store.open();
    store.record(happened("early", Kind::made, 1));
    // The opening task is handed to awaitTask only after the record call, so that record happens
    // while the open is still pending.
    QVERIFY(*testsupport::awaitTask(std::move(opening)));
    const auto pictures = testsupport::awaitTask(store.pictures(HistoryFilter::all, 0, 10));
    QCOMPARE(namesOf(*pictures, {"early"}), QStringList({"early"}));
  }

  // The kept copy's place comes from the made event and the last path from the later save; neither
  // may replace the other.
  void aKeptCopyIsRemembered() {
    HistoryStore store(file(), kHeld);
    QVERIFY(*testsupport::awaitTask(store.open()));
    HistoryEvent made = happened("kept", Kind::made, 1);
    made.keptPath = "/data/kept/kept.png";
    store.record(made);
    store.record(happened("kept", Kind::saved, 2, "/pics/kept.png"));
    const auto pictures = testsupport::awaitTask(store.pictures(HistoryFilter::all, 0, 10));
    QCOMPARE(pictures->size(), 1);
    QCOMPARE(pictures->first().keptPath, QStringLiteral("/data/kept/kept.png"));
    QCOMPARE(pictures->first().lastPath, QStringLiteral("/pics/kept.png"));
  }

  void eventsAreWrittenInBatches() {
    // Timing reads as a delay in ms, then a batch size. A 60 s delay leaves only the batch of 3 to
    // trigger writes.
    HistoryStore store(file(), {60000, 3});
    QVERIFY(*testsupport::awaitTask(store.open()));
    // Opened after open() has succeeded, so the store has already created the file and its tables.
    FileReader reader(file());
    store.record(happened("a", Kind::made, 1));
    store.record(happened("b", Kind::made, 2));
    // Two events wait for their batch.
    QCOMPARE(reader.value("SELECT count(*) FROM events").toInt(), 0);
    // The third fills it.
    store.record(happened("c", Kind::made, 3));
    // The batch may reach the file after record returns, so the count is polled until it reaches
    // 3.
    QTRY_COMPARE(reader.value("SELECT count(*) FROM events").toInt(), 3);
    // d alone is below the batch size; flush writes it at once and reports success.
    store.record(happened("d", Kind::made, 4));
    QVERIFY(*testsupport::awaitTask(store.flush()));
    QCOMPARE(reader.value("SELECT count(*) FROM events").toInt(), 4);
  }

  void aBatchIsWrittenAfterItsDelay() {
    // A 50 ms delay with a batch size of 1000, so the single event can only reach the file through
    // the delay.
    HistoryStore store(file(), {50, 1000});
    QVERIFY(*testsupport::awaitTask(store.open()));
    FileReader reader(file());
    store.record(happened("a", Kind::made, 1));
    QTRY_COMPARE(reader.value("SELECT count(*) FROM events").toInt(), 1);
  }

  // The braces destroy the store with one event still waiting under kHeld, and a second store on
  // the same file must find it.
  void theLastEventsAreWrittenOnClose() {
    {
      HistoryStore store(file(), kHeld);
      QVERIFY(*testsupport::awaitTask(store.open()));
      store.record(happened("late", Kind::saved, 5, "/p/late.png"));
    }
    HistoryStore again(file(), kHeld);
    QVERIFY(*testsupport::awaitTask(again.open()));
    const auto pictures = testsupport::awaitTask(again.pictures(HistoryFilter::all, 0, 10));
    QCOMPARE(namesOf(*pictures, {"late"}), QStringList({"late"}));
  }

  void anOlderFileIsBroughtUpToDate() {
    {
      // A file as the first version wrote it, with a picture in it.
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
      // Builds by hand the schema at user_version 1, which has no kept_path column and no
      // events_by_picture index.
      db.setDatabaseName(file());
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(
          q.exec("CREATE TABLE pictures (sha1 TEXT PRIMARY KEY, first_seen INTEGER NOT NULL,"
                 " size INTEGER NOT NULL DEFAULT -1, type TEXT NOT NULL DEFAULT '')"));
      QVERIFY(
          q.exec("CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, sha1 TEXT NOT "
                 "NULL REFERENCES pictures(sha1), kind TEXT NOT NULL, at INTEGER NOT NULL,"
                 " path TEXT)"));
      // The old file stores the hash as hex text. namesOf at the end compares raw bytes, so a
      // match shows that the upgraded store reads this back as the raw hash.
      const QString sha = QString::fromLatin1(sha1Of("old").toHex());
      // The picture row holds first_seen 7, size 10 and type image/png.
      QVERIFY(q.exec("INSERT INTO pictures VALUES ('" + sha + "', 7, 10, 'image/png')"));
      QVERIFY(q.exec("INSERT INTO events (sha1, kind, at, path) VALUES ('" + sha +
                     "', 'saved', 7, '/p/old.png')"));
      // The store compares user_version with HistoryStore::schemaVersion to decide whether to
      // upgrade.
      QVERIFY(q.exec("PRAGMA user_version = 1"));
      db.close();
    }
    // db went out of scope with the braces, so this connection can be removed before the store
    // opens the file.
    QSqlDatabase::removeDatabase("old");
    HistoryStore store(file(), kHeld);
    QVERIFY(*testsupport::awaitTask(store.open()));
    // The studio filter still finds the old 'saved' row, so kind names from the older schema are
    // still understood.
    const auto pictures = testsupport::awaitTask(store.pictures(HistoryFilter::studio, 0, 10));
    QCOMPARE(namesOf(*pictures, {"old"}), QStringList({"old"}));
    QCOMPARE(pictures->first().lastPath, QStringLiteral("/p/old.png"));
    FileReader reader(file());
    // After the upgrade the file carries the current version, the added kept_path column, the
    // events_by_picture index and WAL journaling.
    QCOMPARE(reader.value("PRAGMA user_version").toInt(), HistoryStore::schemaVersion);
    QCOMPARE(reader
                 .value("SELECT count(*) FROM pragma_table_info('pictures')"
                        " WHERE name = 'kept_path'")
                 .toInt(),
             1);
    QCOMPARE(
        reader.value("SELECT count(*) FROM sqlite_master WHERE name = 'events_by_picture'").toInt(),
        1);
    QCOMPARE(reader.value("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
  }

  void aDamagedFileIsMovedAside_data() {
    QTest::addColumn<QByteArray>("damage");
    // 200 copies of a line of text make a file with no SQLite header at all.
    QTest::newRow("not a database")
        << QByteArray("these are someone's notes, not a database\n").repeated(200);
    // A database header whose pages are gone.
    QByteArray header("SQLite format 3");
    // The 15-character SQLite magic string plus its NUL fills the 16-byte header string;
    // everything after it is filler.
    header.append('\0');
    // Pads to 4096 bytes. Three copies give a 12288-byte file whose header string is correct but
    // whose remaining fields and pages hold only filler.
    header.append(QByteArray(4096 - header.size(), '\x5a'));
    QTest::newRow("pages lost") << header.repeated(3);
  }

  void aDamagedFileIsMovedAside() {
    QFETCH(QByteArray, damage);
    {
      // The QFile closes with the braces, so the bytes are on disk before the store opens the
      // file.
      QFile f(file());
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(damage);
    }
    // Records log output from here on, so the message about the move can be checked.
    testsupport::LogRecorder log;
    HistoryStore store(file(), kHeld);
    // open() still succeeds, because the damaged file is moved away and a new one created in its
    // place.
    QVERIFY(*testsupport::awaitTask(store.open()));
    QVERIFY(
        log.contains("history: the database could not be read; it was moved to "
                     "history.sqlite.damaged-"));
    // The damaged bytes are kept beside the new file, for whoever wants to look.
    const QStringList aside =
        QDir(_dir.path()).entryList({"history.sqlite.damaged-*"}, QDir::Files);
    // Exactly one copy exists, so the move happens once.
    QCOMPARE(aside.size(), 1);
    // The moved copy holds the damaged bytes unchanged.
    QCOMPARE(readFile(_dir.filePath(aside.first())), damage);
    // The new one works.
    store.record(happened("fresh", Kind::made, 1));
    const auto pictures = testsupport::awaitTask(store.pictures(HistoryFilter::all, 0, 10));
    QCOMPARE(namesOf(*pictures, {"fresh"}), QStringList({"fresh"}));
  }

  void aNewerFileIsLeftAsItIs() {
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
      db.setDatabaseName(file());
      QVERIFY(db.open());
      QSqlQuery q(db);
      // A table the store does not know, so the schema looks foreign as well as newer.
      QVERIFY(q.exec("CREATE TABLE later (x)"));
      // 99 is above HistoryStore::schemaVersion.
      QVERIFY(q.exec("PRAGMA user_version = 99"));
      db.close();
    }
    QSqlDatabase::removeDatabase("newer");
    // A snapshot of the bytes, compared again after the store has tried everything.
    const QByteArray before = readFile(file());
    testsupport::LogRecorder log;
    HistoryStore store(file(), kHeld);
    // open() reports false for the newer file.
    QCOMPARE(*testsupport::awaitTask(store.open()), false);
    QVERIFY(log.contains("history: the database is from a newer version (99)"));
    // Even after a record call, flush reports false.
    store.record(happened("x", Kind::made, 1));
    QCOMPARE(*testsupport::awaitTask(store.flush()), false);
    // pictures() yields an empty list instead of no value, so the dereference is valid.
    QVERIFY(testsupport::awaitTask(store.pictures(HistoryFilter::all, 0, 10))->isEmpty());
    // The file's bytes are unchanged.
    QCOMPARE(readFile(file()), before);
    // A newer file is not treated as damaged, so nothing is moved aside.
    QCOMPARE(QDir(_dir.path()).entryList({"history.sqlite.damaged-*"}, QDir::Files).size(), 0);
  }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(HistoryStoreTest)
#include "tst_history_store.moc"
