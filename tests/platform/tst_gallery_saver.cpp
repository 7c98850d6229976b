// The photo gallery saver on real files: pictures land in the album folder of the Pictures
// folder, whole, and never replace a picture already there.

#include "platform/qt_gallery_saver.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_images.h"

#include <QDir>
#include <QImage>
#include <QtTest>

class TestGallerySaver : public QObject {
  Q_OBJECT

  QTemporaryDir _source;
  QString _pictures;

  // Writing the same name twice replaces the earlier source file, so the second save of "look.png"
  // reads new contents from the same path.
  QString write(const QString &name, const QByteArray &bytes) {
    QFile f(_source.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  }

  static GallerySaveResult save(const QString &path, const QString &album) {
    QtGallerySaver saver;
    // A fresh saver is made for each call; if awaitTask yields no value, a default-constructed
    // GallerySaveResult is returned instead.
    return testsupport::awaitTask(saver.saveImage(path, album)).value_or(GallerySaveResult{});
  }

 private slots:
  void initTestCase() { _pictures = testsupport::homeDir() + "/Pictures"; }
  // Runs before every test function, and before every row of refusals, so each case starts with no
  // album folder and the numbering of duplicates starts from an empty album.
  void init() { QDir(_pictures).removeRecursively(); }

  void savesIntoTheAlbumWithoutOverwriting() {
    const QString first = write("look.png", testsupport::pngBytes(20, Qt::red));
    const GallerySaveResult a = save(first, "Vexal");
    QVERIFY2(a.ok(), qPrintable(a.error));
    QCOMPARE(a.savedPath, _pictures + "/Vexal/look.png");

    // Another picture of the same name: the first one stays, the second gets the next name.
    const QString second = write("look.png", testsupport::pngBytes(30, Qt::blue));
    const GallerySaveResult b = save(second, "Vexal");
    QVERIFY2(b.ok(), qPrintable(b.error));
    // With "look.png" taken, the next name puts " (2)" before the extension; the third save of the
    // same picture gets " (3)", so the first duplicate is numbered 2, not 1.
    QCOMPARE(b.savedPath, _pictures + "/Vexal/look (2).png");
    // The sizes prove the first picture (20×20) was kept and the second (30×30) was written beside
    // it.
    QCOMPARE(QImage(a.savedPath).size(), QSize(20, 20));
    QCOMPARE(QImage(b.savedPath).size(), QSize(30, 30));
    QCOMPARE(save(second, "Vexal").savedPath, _pictures + "/Vexal/look (3).png");
    // Nothing half-written stays behind.
    QCOMPARE(QDir(_pictures + "/Vexal").entryList(QDir::Files | QDir::Hidden).size(), 3);
    QVERIFY(QFileInfo(b.savedPath).permissions() & QFileDevice::ReadOther);
  }

  void refusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("error");
    const QByteArray png = testsupport::pngBytes(8);
    QTest::newRow("not a picture") << "notes.png" << QByteArray("just text") << "Vexal"
                                   << "not a picture";
    // An empty name makes refusals use "absent.png", which is never written.
    QTest::newRow("missing file") << "" << QByteArray() << "Vexal"
                                  << "no such file";
    QTest::newRow("album climbs out") << "a.png" << png << ".."
                                      << "not an album name";
    QTest::newRow("album is a path") << "a.png" << png << "Vexal/../../x"
                                     << "not an album name";
    // An album made only of blank space is refused like ".." and a path.
    QTest::newRow("empty album") << "a.png" << png << " "
                                 << "not an album name";
  }

  void refusals() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, album);
    QFETCH(QString, error);
    const QString path = name.isEmpty() ? _source.filePath("absent.png") : write(name, bytes);
    const GallerySaveResult r = save(path, album);
    QVERIFY(!r.ok());
    QCOMPARE(r.error, error);
    // After any refusal, the album folder is either absent or empty.
    QVERIFY(!QFileInfo::exists(_pictures + "/Vexal") || QDir(_pictures + "/Vexal").isEmpty());
  }
};

VEXAL_TEST_MAIN(TestGallerySaver)
#include "tst_gallery_saver.moc"
