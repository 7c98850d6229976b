// Which composition browser views get on a display: software where OpenGL is itself software or
// missing, OpenGL on a graphics processor, and the user's own scene graph backend over both; and
// what the next start remembers of it.

#include "platform/web/composition_memory.h"
#include "platform/web/view_composition.h"
#include "support/test_environment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using web::ViewComposition;

class ViewCompositionTest : public QObject {
  Q_OBJECT

 private slots:
  // Renderer strings of software rasterisers, or no OpenGL context at all, lead to software;
  // graphics-processor strings lead to openGl; a user backend overrides the choice in either
  // direction.
  void rule_data() {
    QTest::addColumn<QString>("renderer");  // "-" for no OpenGL context at all
    QTest::addColumn<QString>("userBackend");
    QTest::addColumn<ViewComposition>("expected");
    QTest::newRow("Mesa's llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)"
                                     << "" << ViewComposition::software;
    QTest::newRow("Mesa's softpipe") << "softpipe"
                                     << "" << ViewComposition::software;
    QTest::newRow("SwiftShader") << "Google SwiftShader"
                                 << "" << ViewComposition::software;
    QTest::newRow("Windows' basic driver") << "Microsoft Basic Render Driver"
                                           << "" << ViewComposition::software;
    QTest::newRow("no OpenGL") << "-"
                               << "" << ViewComposition::software;
    QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"
                           << "" << ViewComposition::openGl;
    QTest::newRow("NVIDIA") << "NVIDIA GeForce RTX 3060/PCIe/SSE2"
                            << "" << ViewComposition::openGl;
    QTest::newRow("AMD") << "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"
                         << "" << ViewComposition::openGl;
    QTest::newRow("user asks software on a processor") << "NVIDIA GeForce RTX 3060/PCIe/SSE2"
                                                       << "software" << ViewComposition::software;
    QTest::newRow("user asks OpenGL on a rasteriser") << "llvmpipe (LLVM 15.0.6, 256 bits)"
                                                      << "opengl" << ViewComposition::openGl;
  }

  void rule() {
    QFETCH(QString, renderer);
    QFETCH(QString, userBackend);
    QFETCH(ViewComposition, expected);
    // The "-" marker becomes std::nullopt, which is the no-context case.
    const std::optional<QString> glRenderer =
        renderer == u"-" ? std::nullopt : std::optional<QString>(renderer);
    const web::CompositionChoice choice = web::chooseViewComposition(glRenderer, userBackend);
    QCOMPARE(choice.composition, expected);
    // Every choice carries a non-empty reason.
    QVERIFY(!choice.reason.isEmpty());
  }

  void memory_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<qint64>("secondsLater");
    QTest::addColumn<bool>("remembered");
    // The maximum age in seconds: a row exactly that old is still remembered, and one second more
    // is not.
    const qint64 week = std::chrono::seconds(web::CompositionMemory::maxAge).count();
    QTest::newRow("same display, next start") << "DISPLAY=:0" << qint64(60) << true;
    QTest::newRow("same display, a week on") << "DISPLAY=:0" << week << true;
    QTest::newRow("same display, over a week") << "DISPLAY=:0" << week + 1 << false;
    QTest::newRow("another display") << "DISPLAY=:10" << qint64(60) << false;
    // A negative age is treated as no memory at all, just like a memory that is too old.
    QTest::newRow("a clock turned back") << "DISPLAY=:0" << qint64(-60) << false;
  }

  void memory() {
    QFETCH(QString, display);
    QFETCH(qint64, secondsLater);
    QFETCH(bool, remembered);
    QTemporaryDir dir;
    const QString file = dir.filePath("view-composition");
    // A fixed instant makes each row's age exact: it is checked at found plus secondsLater.
    const QDateTime found = QDateTime::fromString("2026-12-01T10:00:00Z", Qt::ISODate);
    web::CompositionMemory memory(file);
    QVERIFY(!memory.remembersSoftware("DISPLAY=:0", found));  // nothing kept yet
    memory.rememberSoftware("DISPLAY=:0", found);
    // A second CompositionMemory on the same file reads what the first one wrote, as the next
    // start would.
    QCOMPARE(web::CompositionMemory(file).remembersSoftware(display, found.addSecs(secondsLater)),
             remembered);
    // forget deletes the file, not only the entry kept in memory.
    memory.forget();
    QVERIFY(!QFile::exists(file));
  }

  void memoryTrustsOnlyItsOwnText() {
    QTemporaryDir dir;
    const QString file = dir.filePath("view-composition");
    const QDateTime now = QDateTime::fromString("2026-12-01T10:00:00Z", Qt::ISODate);
    // Each text fails in one way: it records opengl rather than software, it lacks its time line,
    // its time is not in ISO form, or it is 100000 bytes of junk; none of them may count as
    // remembered software.
    for (const QByteArray &text :
         {QByteArray("opengl\nDISPLAY=:0\n2026-12-01T09:00:00Z\n"),
          QByteArray("software\nDISPLAY=:0\n"), QByteArray("software\nDISPLAY=:0\nyesterday\n"),
          QByteArray(100000, 'x')}) {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(text);
      out.close();
      // The first 40 bytes of the text name the case that failed.
      QVERIFY2(!web::CompositionMemory(file).remembersSoftware("DISPLAY=:0", now),
               text.left(40).constData());
    }
  }
};

VEXAL_TEST_MAIN(ViewCompositionTest)
#include "tst_view_composition.moc"
