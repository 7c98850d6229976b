// Copies of the pictures a studio page makes, on real files: data and http(s) addresses kept
// under their SHA-1 and recorded as made, a picture shown again kept once, what is no picture
// left alone, the oldest copies evicted past the folder's size, and "Save all" byte for byte.

#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "services/picture_history.h"
#include "studio/app/picture_keeper.h"
#include "studio/downloads/download_saver.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_files.h"
#include "support/test_images.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a data: address with the bytes base64-encoded; the type defaults to image/png.
QString dataAddress(const QByteArray &bytes, const char *type = "image/png") {
  return QStringLiteral("data:%1;base64,").arg(QLatin1String(type)) +
         QString::fromLatin1(bytes.toBase64());
}

// Lowercase hex SHA-1 of the bytes, used as the stem of each kept file's name.
QString hexSha1(const QByteArray &bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

}  // namespace

class PictureKeeperTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _dir;
  // Lives in the slot's own temporary directory, which init replaces for each slot.
  QString keptFolder() const { return _dir->filePath("kept"); }

  // The default cap of 1 << 30 bytes (1 GiB) is far above these pictures, so only a slot that
  // passes a smaller cap sees eviction.
  std::unique_ptr<PictureKeeper> makeKeeper(qint64 maxFolderBytes = qint64(1) << 30) {
    PictureKeeper::Limits limits;
    limits.maxFolderBytes = maxFolderBytes;
    limits.fetch.allowLoopback = true;  // the test server lives on loopback
    return std::make_unique<PictureKeeper>(keptFolder(), PictureKeeper::CookieReader{}, limits);
  }

  // File names sorted by name, so they can be compared with sorted expectations.
  QStringList keptNames() const { return QDir(keptFolder()).entryList(QDir::Files, QDir::Name); }

 private slots:
  // Registered once. saveAll writes into the downloads folder that these known folders report.
  void initTestCase() { Platform::registerKnownFolders(std::make_unique<QtKnownFolders>()); }
  // Replacing the pointer deletes the previous directory and its files, so every slot starts
  // empty.
  void init() { _dir = std::make_unique<QTemporaryDir>(); }

  void picturesAreKeptByTheirContentAndMadeOnce() {
    HistoryStore store(_dir->filePath("history.sqlite"), {60000, 1000});
    QVERIFY(*testsupport::awaitTask(store.open()));
    PictureHistory history(store);
    QSignalSpy noted(&history, &PictureHistory::noted);
    testsupport::RecordingHttpServer server;
    const QString base = server.start();
    const QByteArray red = testsupport::pngBytes(300, Qt::red);
    const QByteArray jpeg = testsupport::imageBytes("JPEG", 300, Qt::blue);
    server.on("GET", "/made.jpg",
              {testsupport::ScriptedReply::Kind::Answer, 200, jpeg, "image/jpeg"});
    server.on("GET", "/page.html", testsupport::ScriptedReply::html("<p>no picture</p>"));
    server.on("GET", "/gone.png", testsupport::ScriptedReply::text(404, "gone"));
    auto keeper = makeKeeper();
    QSignalSpy kept(keeper.get(), &PictureKeeper::kept);

    // A data address with a name; the same picture comes again at 602.
    testsupport::awaitOrFail(keeper->keep(dataAddress(red), "look-1.png"));
    // An http address with no name. The served type image/jpeg decides the .jpg extension expected
    // at 609.
    testsupport::awaitOrFail(keeper->keep(base + "/made.jpg", ""));
    // The same picture again (the page showed it twice), and what is no picture.
    testsupport::awaitOrFail(keeper->keep(dataAddress(red), "look-1.png"));
    // None of these may leave a file: an HTML page, a 404, a text/plain data address, a data
    // address with invalid base64, and a file: address.
    testsupport::awaitOrFail(keeper->keep(base + "/page.html", ""));
    testsupport::awaitOrFail(keeper->keep(base + "/gone.png", ""));
    testsupport::awaitOrFail(keeper->keep(dataAddress("plain words", "text/plain"), ""));
    testsupport::awaitOrFail(keeper->keep("data:image/png;base64,@@@", ""));
    testsupport::awaitOrFail(keeper->keep("file:///etc/passwd", ""));

    // Each copy is named by its hex SHA-1 plus an extension from its type. Only the two pictures
    // appear, and the repeat adds no third file.
    QStringList names{hexSha1(red) + ".png", hexSha1(jpeg) + ".jpg"};
    names.sort();
    QCOMPARE(keptNames(), names);
    QCOMPARE(testsupport::readFile(keptFolder() + "/" + hexSha1(red) + ".png"), red);
    QCOMPARE(testsupport::readFile(keptFolder() + "/" + hexSha1(jpeg) + ".jpg"), jpeg);
    // kept fired three times: once for each of the two new pictures, and again for red when it was
    // seen a second time.
    QCOMPARE(kept.size(), 3);
    // takeThisPage hands over each of the page's pictures once and empties the list, so the second
    // call at 619 gets nothing.
    const QList<KeptPicture> page = keeper->takeThisPage();
    QCOMPARE(page.size(), 2);
    QCOMPARE(page[0].name, QStringLiteral("look-1.png"));
    QCOMPARE(page[1].type, QStringLiteral("image/jpeg"));
    QVERIFY(keeper->takeThisPage().isEmpty());

    // Made once each, with the copy's place.
    QCOMPARE(noted.size(), 2);
    const auto pictures = testsupport::awaitTask(store.pictures(HistoryFilter::studio, 0, 10));
    QCOMPARE(pictures->size(), 2);
    for (const HistoryPicture &p : *pictures) {
      QCOMPARE(p.marks, QSet<HistoryEvent::Kind>({HistoryEvent::Kind::made}));
      // Each copy at keptPath has as many bytes as the store recorded for its picture.
      QCOMPARE(testsupport::readFile(p.keptPath).size(), p.size);
    }
  }

  void theOldestCopiesGoPastTheFolderSize() {
    const QByteArray a = testsupport::pngBytes(300, Qt::red),
                     b = testsupport::pngBytes(300, Qt::green),
                     c = testsupport::pngBytes(300, Qt::blue);
    // One byte under all three pictures together, so the three can never fit at once but any two
    // can.
    auto keeper = makeKeeper(a.size() + b.size() + c.size() - 1);
    testsupport::awaitOrFail(keeper->keep(dataAddress(a), ""));
    testsupport::awaitOrFail(keeper->keep(dataAddress(b), ""));
    // Seen again, a copy counts as new.
    testsupport::awaitOrFail(keeper->keep(dataAddress(a), ""));
    // c takes the folder over the cap, so b is evicted, leaving a and c.
    testsupport::awaitOrFail(keeper->keep(dataAddress(c), ""));
    QStringList left{hexSha1(a) + ".png", hexSha1(c) + ".png"};
    left.sort();
    QCOMPARE(keptNames(), left);
  }

  void saveAllWritesThePicturesIntoDownloads() {
    // The downloads folder from the registered known folders, cleared so the listing shows only
    // this slot's files.
    const QString downloads = Platform::knownFolders().downloads();
    QDir(downloads).removeRecursively();
    const QByteArray a = testsupport::pngBytes(300, Qt::red),
                     b = testsupport::pngBytes(300, Qt::cyan);
    auto keeper = makeKeeper();
    testsupport::awaitOrFail(keeper->keep(dataAddress(a), "look-1.png"));
    testsupport::awaitOrFail(keeper->keep(dataAddress(b), ""));
    QList<KeptPicture> pictures = keeper->takeThisPage();
    // A copy evicted meanwhile is skipped.
    pictures.append(
        KeptPicture{keptFolder() + "/gone.png", QByteArray(20, 'x'), "gone.png", "image/png"});
    DownloadSaver saver;
    // saveAll reports how many pictures it wrote: 2 of the 3.
    QCOMPARE(*testsupport::awaitTask(PictureKeeper::saveAll(pictures, saver)), 2);
    // The named picture keeps its name, and the unnamed one is saved as picture.png.
    QCOMPARE(QDir(downloads).entryList(QDir::Files, QDir::Name),
             (QStringList{"look-1.png", "picture.png"}));
    // Both saved files equal the original bytes.
    QCOMPARE(testsupport::readFile(downloads + "/look-1.png"), a);
    QCOMPARE(testsupport::readFile(downloads + "/picture.png"), b);
  }
};

QTEST_MAIN(PictureKeeperTest)
#include "tst_picture_keeper.moc"
