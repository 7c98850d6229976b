// What the application tells the history about its pictures reaches the store: a file read and
// hashed, a picture's bytes, a deleted file known by its path; other files leave no trace.

#include "services/picture_history.h"
#include "support/await_task.h"
#include "support/test_images.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Kind = HistoryEvent::Kind;

// Raw SHA-1 of the bytes, the form HistoryPicture::sha1 holds.
QByteArray sha1(const QByteArray &bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

class PictureHistoryTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;

  // Returns the first 100 pictures of any kind, or an empty list when the query gives no value.
  QList<HistoryPicture> picturesIn(HistoryStore &store) {
    return testsupport::awaitTask(store.pictures(HistoryFilter::all, 0, 100))
        .value_or(QList<HistoryPicture>());
  }

 private slots:
  void picturesAreRecordedByTheirContent() {
    // A 60 s delay and a batch of 1000, so nothing is written on its own during the slot.
    HistoryStore store(_dir.filePath("files.sqlite"), {60000, 1000});
    QVERIFY(*testsupport::awaitTask(store.open()));
    PictureHistory history(store);
    // noted fires once for each event the history passes on; the six calls below produce three of
    // them.
    QSignalSpy noted(&history, &PictureHistory::noted);

    const QByteArray red = testsupport::pngBytes(16, Qt::red);
    const QString saved = _dir.filePath("red.png");
    QVERIFY(writeFile(saved, red));
    // A picture under a name that does not say so is still known by its content.
    const QString received = _dir.filePath("from-phone.bin");
    // The same bytes as red.png under a .bin name give the same hash, so one picture ends up with
    // two marks.
    QVERIFY(writeFile(received, red));
    const QString notes = _dir.filePath("notes.txt");
    QVERIFY(writeFile(notes, "not a picture"));

    history.noteFile(Kind::saved, saved);
    history.noteFile(Kind::receivedFromPhone, received);
    // A text file gives no event, and neither does a path with no file behind it.
    history.noteFile(Kind::receivedFromPhone, notes);
    history.noteFile(Kind::saved, _dir.filePath("missing.png"));
    const QByteArray blue = testsupport::pngBytes(16, Qt::blue);
    history.noteBytes(Kind::sentToPhone, blue, "image/png");
    // Bytes declared as a PDF give no event either.
    history.noteBytes(Kind::sentToPhone, "%PDF-1.4", "application/pdf");
    // Noting completes after the calls return, so the test waits for exactly the three picture
    // events.
    QTRY_COMPARE(noted.size(), 3);

    const QList<HistoryPicture> pictures = picturesIn(store);
    // Two pictures: red, once for its two files, and blue.
    QCOMPARE(pictures.size(), 2);
    QMap<QByteArray, HistoryPicture> bySha;
    for (const HistoryPicture &p : pictures) bySha.insert(p.sha1, p);
    QVERIFY(bySha.contains(sha1(red)));
    QVERIFY(bySha.contains(sha1(blue)));
    const HistoryPicture r = bySha.value(sha1(red));
    // The size is the PNG's byte count, and the picture's type is image/png even though one of its
    // files is named .bin.
    QCOMPARE(r.size, red.size());
    QCOMPARE(r.type, QStringLiteral("image/png"));
    QCOMPARE(r.marks, QSet<Kind>({Kind::saved, Kind::receivedFromPhone}));
    QCOMPARE(bySha.value(sha1(blue)).marks, QSet<Kind>({Kind::sentToPhone}));
    QCOMPARE(bySha.value(sha1(blue)).size, blue.size());
  }

  void aDeletedFileIsThePictureLastSavedThere() {
    HistoryStore store(_dir.filePath("deleted.sqlite"), {60000, 1000});
    QVERIFY(*testsupport::awaitTask(store.open()));
    PictureHistory history(store);
    QSignalSpy noted(&history, &PictureHistory::noted);
    const QByteArray green = testsupport::pngBytes(16, Qt::green);
    const QString path = _dir.filePath("green.png");
    QVERIFY(writeFile(path, green));
    // The save must be noted while the file still exists, because a file is known by hashing its
    // content.
    history.noteFile(Kind::saved, path);
    QTRY_COMPARE(noted.size(), 1);
    QVERIFY(QFile::remove(path));
    // The same file, by a path written another way.
    history.noteGone(Kind::deletedInLibrary, _dir.path() + "/./green.png");
    const QList<HistoryPicture> pictures = picturesIn(store);
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures.first().sha1, sha1(green));
    // One picture carries both marks: the deletion joined the saved picture instead of making a
    // new one.
    QCOMPARE(pictures.first().marks, QSet<Kind>({Kind::saved, Kind::deletedInLibrary}));
  }

  // current() follows the newest PictureHistory still alive; destroying it brings back the one
  // made before.
  void theNewestHistoryIsTheOneTold() {
    QCOMPARE(PictureHistory::current(), nullptr);
    // Nothing to tell it to: nothing happens.
    picture_history::noteGone(Kind::deletedInLibrary, "/nowhere.png");
    // The store is never opened, since making a PictureHistory needs only the object.
    HistoryStore store(_dir.filePath("current.sqlite"), {60000, 1000});
    {
      PictureHistory outer(store);
      QCOMPARE(PictureHistory::current(), &outer);
      {
        PictureHistory inner(store);
        QCOMPARE(PictureHistory::current(), &inner);
      }
      QCOMPARE(PictureHistory::current(), &outer);
    }
    QCOMPARE(PictureHistory::current(), nullptr);
  }
};

QTEST_GUILESS_MAIN(PictureHistoryTest)
#include "tst_picture_history.moc"
