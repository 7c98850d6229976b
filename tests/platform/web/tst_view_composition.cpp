// Which composition browser views get on a display: software where OpenGL is itself software or
// missing, OpenGL on a graphics processor, and the user's own scene graph backend over both.

#include "platform/web/view_composition.h"
#include "support/test_environment.h"

#include <QTest>

using web::ViewComposition;

class ViewCompositionTest : public QObject {
  Q_OBJECT

 private slots:
  void rule_data() {
    QTest::addColumn<QString>("renderer");  // "-" for no OpenGL context at all
    QTest::addColumn<QString>("userBackend");
    QTest::addColumn<ViewComposition>("expected");
    QTest::newRow("Mesa's llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << ""
                                     << ViewComposition::software;
    QTest::newRow("Mesa's softpipe") << "softpipe" << "" << ViewComposition::software;
    QTest::newRow("SwiftShader") << "Google SwiftShader" << "" << ViewComposition::software;
    QTest::newRow("Windows' basic driver")
        << "Microsoft Basic Render Driver" << "" << ViewComposition::software;
    QTest::newRow("no OpenGL") << "-" << "" << ViewComposition::software;
    QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << ""
                           << ViewComposition::openGl;
    QTest::newRow("NVIDIA") << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << ""
                            << ViewComposition::openGl;
    QTest::newRow("AMD") << "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)" << ""
                         << ViewComposition::openGl;
    QTest::newRow("user asks software on a processor")
        << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << "software" << ViewComposition::software;
    QTest::newRow("user asks OpenGL on a rasteriser")
        << "llvmpipe (LLVM 15.0.6, 256 bits)" << "opengl" << ViewComposition::openGl;
  }

  void rule() {
    QFETCH(QString, renderer);
    QFETCH(QString, userBackend);
    QFETCH(ViewComposition, expected);
    const std::optional<QString> glRenderer =
        renderer == u"-" ? std::nullopt : std::optional<QString>(renderer);
    const web::CompositionChoice choice = web::chooseViewComposition(glRenderer, userBackend);
    QCOMPARE(choice.composition, expected);
    QVERIFY(!choice.reason.isEmpty());
  }
};

VEXAL_TEST_MAIN(ViewCompositionTest)
#include "tst_view_composition.moc"
