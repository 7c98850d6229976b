// The controls' places over the page's sidebar, at page scales 1 and 2 and in windows of several
// heights.

#include "studio/sidebar/sidebar_geometry.h"
#include "support/test_environment.h"

#include <QtTest>

class SidebarGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  void placesTheControls_data() {
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("send");
    QTest::addColumn<QRectF>("account");
    QTest::addColumn<double>("strip");
    // At scale 1 the controls' top is 112 above the window's bottom (900 − 788), and the account
    // key starts 8 past the send key's right edge (196 − 188). The other rows are this row times
    // the scale, for example 1000 − 112 × 1.5 = 832 and 172 × 1.5 = 258.
    QTest::newRow("900 at 1") << 900.0 << 1.0 << QRectF(16, 788, 172, 42)
                              << QRectF(196, 788, 44, 42) << 256.0;
    QTest::newRow("1800 at 2") << 1800.0 << 2.0 << QRectF(32, 1576, 344, 84)
                               << QRectF(392, 1576, 88, 84) << 512.0;
    QTest::newRow("1000 at 1.5") << 1000.0 << 1.5 << QRectF(24, 832, 258, 63)
                                 << QRectF(294, 832, 66, 63) << 384.0;
  }
  void placesTheControls() {
    QFETCH(double, height);
    QFETCH(double, scale);
    QFETCH(QRectF, send);
    QFETCH(QRectF, account);
    QFETCH(double, strip);
    const SidebarGeometry g(height, scale);
    QCOMPARE(g.sendButton(), send);
    QCOMPARE(g.accountButton(), account);
    // The public top and accountLeft must agree with the rects.
    QCOMPARE(g.top, send.top());
    QCOMPARE(g.accountLeft, account.left());
    QCOMPARE(g.stripWidth(), strip);
  }
};

VEXAL_TEST_MAIN(SidebarGeometryTest)
#include "tst_sidebar_geometry.moc"
