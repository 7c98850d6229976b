// The studio splash: its animation curves, and its real picture at chosen times. Set
// VEXAL_RENDER_DIR to keep the pictures as PNG files for a look.

#include "studio/splash/splash_view.h"
#include "studio/splash/wordmark_layout.h"
#include "support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

bool isYellow(QRgb p) {
  return qRed(p) > 120 && qGreen(p) > 100 && qBlue(p) < 90 && qRed(p) - qBlue(p) > 80;
}
bool isWhiteish(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; }
// Excludes the black background and the white letters, so it picks out the dimmer status text.
bool isGreyText(QRgb p) { return qRed(p) > 40 && qAbs(qRed(p) - qBlue(p)) < 30 && qRed(p) < 200; }

// Tallies for one area of a frame: counts of white and yellow pixels, the mean position and
// bounding box of the yellow pixels, and the brightest neutral level seen.
struct Census {
  int white = 0;
  int yellow = 0;
  QPointF yellowCentre;
  QRect yellowBox;
  // The largest, over all pixels, of each pixel's smallest channel, so it shows how bright the
  // whitest grey is even when no pixel passes isWhiteish.
  int brightestWhite = 0;
};

// Scans the area including its right and bottom edges.
Census census(const QImage &image, const QRect &area) {
  Census c;
  double sx = 0, sy = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (isWhiteish(p)) ++c.white;
      c.brightestWhite = std::max(c.brightestWhite, std::min({qRed(p), qGreen(p), qBlue(p)}));
      if (isYellow(p)) {
        ++c.yellow;
        sx += x;
        sy += y;
        // A null QRect united with a pixel gives that pixel, so the first yellow pixel needs no
        // special case.
        c.yellowBox = c.yellowBox.united(QRect(x, y, 1, 1));
      }
    }
  // With no yellow pixels the centre stays at (0, 0).
  if (c.yellow) c.yellowCentre = QPointF(sx / c.yellow, sy / c.yellow);
  return c;
}

}  // namespace

class SplashViewTest : public QObject {
  Q_OBJECT

  QImage render(SplashView &view, double seconds, const QString &name) {
    view.setClockForTesting(seconds);
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
    if (!dir.isEmpty()) {
      QDir().mkpath(dir);
      image.save(dir + "/" + name + ".png");
    }
    return image;
  }

 private slots:
  // Letter 0 rises linearly over the first 0.4 s; letter 4 is half risen at 0.6 s and done by 1.0
  // s. The rows up to 1.0 s expect a pulse of 1; from 1.6 s they follow 1 + 0.14·sin((t −
  // 1.4)·2π/0.8), whose phase is π/2 at 1.6 s (giving 1.14) and 3π/2 at 2.0 s (giving 0.86).
  void curves_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("letter0");
    QTest::addColumn<double>("letter4");
    QTest::addColumn<double>("visibility");
    QTest::addColumn<double>("dot");
    QTest::addColumn<double>("pulse");
    QTest::newRow("start") << 0.0 << 0.0 << 0.0 << 1.0 << 0.0 << 1.0;
    QTest::newRow("0.2 s") << 0.2 << 0.5 << 0.0 << 1.0 << 0.0 << 1.0;
    QTest::newRow("first letter done") << 0.4 << 1.0 << 0.0 << 1.0 << 0.0 << 1.0;
    QTest::newRow("last letter half") << 0.6 << 1.0 << 0.5 << 1.0 << 0.0 << 1.0;
    QTest::newRow("dot half way") << 1.0 << 1.0 << 1.0 << 1.0 << 0.5 << 1.0;
    QTest::newRow("pulse top") << 1.6 << 1.0 << 1.0 << 1.0 << 1.0 << 1.14;
    QTest::newRow("pulse bottom") << 2.0 << 1.0 << 1.0 << 1.0 << 1.0 << 0.86;
    // Visibility is 0.5 at 2.575 s and falls to 0 at 2.8 s, where the loop ends.
    QTest::newRow("fading") << 2.575 << 1.0 << 1.0 << 0.5 << 1.0
                            << 1.0 + 0.14 * std::sin(1.175 * 2 * std::numbers::pi / 0.8);
    QTest::newRow("loop end") << 2.8 << 1.0 << 1.0 << 0.0 << 1.0
                              << 1.0 + 0.14 * std::sin(1.4 * 2 * std::numbers::pi / 0.8);
  }
  void curves() {
    QFETCH(double, t);
    QFETCH(double, letter0);
    QFETCH(double, letter4);
    QFETCH(double, visibility);
    QFETCH(double, dot);
    QFETCH(double, pulse);
    QVERIFY(qAbs(SplashView::letterProgress(t, 0) - letter0) < 1e-9);
    QVERIFY(qAbs(SplashView::letterProgress(t, 4) - letter4) < 1e-9);
    QVERIFY(qAbs(SplashView::fadeVisibility(t) - visibility) < 1e-9);
    QVERIFY(qAbs(SplashView::dotProgress(t) - dot) < 1e-9);
    QVERIFY(qAbs(SplashView::pulse(t) - pulse) < 1e-9);
  }

  void bounceAndDots_data() {
    QTest::addColumn<double>("d");
    QTest::addColumn<double>("b");
    QTest::newRow("start") << 0.0 << 0.0;
    // For d under 1/2.75 the curve is 7.5625·d², so 0.2 gives 0.3025. It reaches 1 at 1/2.75 and
    // dips back to 0.75 at 1.5/2.75.
    QTest::newRow("first landing") << 1 / 2.75 << 1.0;  // touches down, then the second arc
    QTest::newRow("top of the second arc") << 1.5 / 2.75 << 0.75;
    QTest::newRow("end") << 1.0 << 1.0;
    QTest::newRow("first arc") << 0.2 << 7.5625 * 0.04;
  }
  void bounceAndDots() {
    QFETCH(double, d);
    QFETCH(double, b);
    QVERIFY2(qAbs(SplashView::bounce(d) - b) < 1e-6,
             qPrintable(QString::number(SplashView::bounce(d))));
    // One more dot every 0.4 s up to three, then back to none: 1.6 s is the fourth step and shows
    // 0, though the time passed in is not wrapped.
    QCOMPARE(SplashView::loadingDots(0.0), 0);
    QCOMPARE(SplashView::loadingDots(0.39), 0);
    QCOMPARE(SplashView::loadingDots(0.4), 1);
    QCOMPARE(SplashView::loadingDots(1.2), 3);
    QCOMPARE(SplashView::loadingDots(1.6), 0);  // the unwrapped time keeps counting
  }

  void wordmarkMeasures() {
    const WordmarkLayout &m = WordmarkLayout::splash();
    QCOMPARE(m.letterCount(), 5);
    QCOMPARE(m.letterOffset(0), 0.0);
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
      // Each letter starts where the letters before it end.
      QCOMPARE(m.letterOffset(i), sum);
      sum += m.letterWidth(i);
    }
    QCOMPARE(m.lettersWidth(), sum);
    // Beyond its letters the mark is 0.06 × 72 + 0.26 × 72 = 4.32 + 18.72 = 23.04 wider.
    QVERIFY(qAbs(m.width() - (sum + 0.06 * 72 + 0.26 * 72)) < 1e-9);
    QVERIFY(m.baselineInLetter() > 36 && m.baselineInLetter() < 72);
  }

  // The picture at chosen times: black and the status line at the loop's start, letters rising,
  // the dot falling beside the last letter, pulsing, and fading out.
  void picturesAtChosenTimes() {
    SplashView view;
    view.resize(900, 560);
    view.show();
    const WordmarkLayout &m = WordmarkLayout::splash();
    // L is the left edge of the centred mark. B is the baseline, 25.92 − 16 = 9.92 below the
    // middle, so 289.92 for a view 560 high.
    const double L = (900 - m.width()) / 2;
    const double B = 560 / 2.0 + 25.92 - 16;
    // The mark area ends 20 below the baseline, and the status line is looked for from 34 below
    // it.
    const QRect markArea(0, 0, 900, int(B + 20));
    const QRect statusArea(0, int(B + 34), 900, 30);

    const QImage at0 = render(view, 0.0, "splash-0.0s");
    const Census c0 = census(at0, markArea);
    // At 0 s no letter has risen and the dot has not started, so the mark area has neither white
    // nor yellow.
    QCOMPARE(c0.white, 0);
    QCOMPARE(c0.yellow, 0);
    int statusPixels = 0;
    for (int x = 0; x < 900; ++x)
      for (int y = statusArea.top(); y < statusArea.bottom(); ++y)
        statusPixels += isGreyText(at0.pixel(x, y));
    QVERIFY(statusPixels > 50);

    const Census c05 = census(render(view, 0.5, "splash-0.5s"), markArea);
    // At 0.5 s the dot's progress is still 0, so only letters show.
    QVERIFY(c05.white > 200);  // the first letters are in
    QCOMPARE(c05.yellow, 0);   // the dot has not started

    const Census c1 = census(render(view, 1.0, "splash-1.0s"), markArea);
    QVERIFY(c1.white > c05.white);
    QVERIFY(c1.yellow > 20);
    const double dotX = L + m.lettersWidth() + m.gap() + m.dot() / 2;
    // dotProgress is 0.5 at 1.0 s, so the expected centre is the resting centre, half a dot above
    // the baseline, lifted by (1 − bounce(0.5)) × 110, where 110 is the full height of the fall.
    const double dotY1 = B - m.dot() / 2 - (1 - SplashView::bounce(0.5)) * 110;
    QVERIFY2(qAbs(c1.yellowCentre.x() - dotX) < 2 && qAbs(c1.yellowCentre.y() - dotY1) < 2,
             qPrintable(QString("%1,%2 vs %3,%4")
                            .arg(c1.yellowCentre.x())
                            .arg(c1.yellowCentre.y())
                            .arg(dotX)
                            .arg(dotY1)));

    // At 2.0 s the dot sits at rest, shrunk by the pulse.
    const Census c2 = census(render(view, 2.0, "splash-2.0s"), markArea);
    // At 2.0 s the pulse is 0.86, so half the yellow box's width should be 0.86 of the dot's
    // radius, within 2 px.
    QVERIFY(qAbs(c2.yellowCentre.y() - (B - m.dot() / 2)) < 2);
    const double radius2 = m.dot() / 2 * 0.86;
    QVERIFY2(qAbs(c2.yellowBox.width() / 2.0 - radius2) < 2,
             qPrintable(QString::number(c2.yellowBox.width())));

    // At 2.6 s everything is fading: no full white any more.
    const Census c26 = census(render(view, 2.6, "splash-2.6s"), markArea);
    // Just past 2.575 s, where visibility is 0.5, no pixel is bright enough to count as white, yet
    // some grey between 60 and 200 remains.
    QCOMPARE(c26.white, 0);
    QVERIFY(c26.brightestWhite > 60 && c26.brightestWhite < 200);
  }

  // Each frame repaints only the moving part; it must hold every position of the mark.
  void theRepaintedBoxHoldsTheWholeAnimation() {
    SplashView view;
    view.resize(1440, 900);
    const WordmarkLayout &m = WordmarkLayout::splash();
    const double L = (1440 - m.width()) / 2;
    const double B = 900 / 2.0 + 25.92 - 16;
    const QRect box = view.animatedRect();
    // The dot's highest point: its resting centre lifted the full 110, less its radius at the
    // pulse's largest scale of 1.14.
    const double highestDot = B - m.dot() / 2 - 110 - m.dot() / 2 * 1.14;
    QVERIFY(
        box.contains(QPointF(L + m.lettersWidth() + m.gap() + m.dot() / 2, highestDot).toPoint()));
    QVERIFY(
        box.contains(QRectF(L, B - m.baselineInLetter(), m.lettersWidth(), m.letterHeight() + 26)
                         .toAlignedRect()));
    // The box must also reach 18 px into the status line, yet stay under half the view's height so
    // that each frame repaints far less than the whole view.
    QVERIFY(box.bottom() >= B + 34 + 18);
    QVERIFY(box.height() < 900 / 2);
    view.setStatus(QStringLiteral("a status"));
    // Once a status text is set, the whole view is repainted each frame.
    QCOMPARE(view.animatedRect(), view.rect());
  }

  void aStatusTextReplacesTheLoadingLineAndWraps() {
    SplashView view;
    view.resize(260, 400);
    view.show();
    view.setStatus(
        QStringLiteral("VEXAL Studio couldn't load.\nCheck your internet connection, then press F5 "
                       "to try again."));
    // The status text also serves as the accessible name.
    QCOMPARE(view.accessibleName(), view.status().value());
    const QImage image = render(view, 1.0, "splash-status");
    const double B = 400 / 2.0 + 25.92 - 16;
    int lines = 0;
    bool inLine = false;
    int minX = 260, maxX = 0;
    // Counts text lines as runs of rows that hold grey pixels, scanning down from the status
    // line's top.
    for (int y = int(B + 34); y < 400; ++y) {
      bool any = false;
      for (int x = 0; x < 260; ++x)
        if (isGreyText(image.pixel(x, y))) {
          any = true;
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
        }
      if (any && !inLine) ++lines;
      inLine = any;
    }
    // The explicit line break gives two lines, and wrapping at 260 px adds at least one more.
    QVERIFY2(lines >= 3, qPrintable(QString::number(lines)));  // the break plus wrapping
    // The text keeps a 16 px margin on each side.
    QVERIFY(minX >= 16 && maxX <= 260 - 16);
    view.setStatus(std::nullopt);
    // Clearing the status brings back the loading name.
    QCOMPARE(view.accessibleName(), QStringLiteral("Loading VEXAL Studio"));
  }

  void clicksNeverReachThePageBeneath() {
    QWidget host;
    host.resize(400, 300);
    auto *button = new QPushButton("beneath", &host);
    button->setGeometry(0, 0, 400, 300);
    auto *splash = new SplashView(&host);
    splash->setGeometry(0, 0, 400, 300);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy clicked(button, &QPushButton::clicked);
    // Through the window, as a person clicks: the window decides which widget is hit.
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseClick(host.windowHandle(), Qt::RightButton, {}, QPoint(20, 20));
    QCOMPARE(clicked.size(), 0);
    // The splash keeps the arrow cursor.
    QCOMPARE(splash->cursor().shape(), Qt::ArrowCursor);
  }

  void itPaintsEveryFrame() {
    SplashView view;
    view.resize(300, 200);
    view.show();
    const qint64 start = view.framesPainted();
    // Without a test clock the view keeps painting on its own; ten frames must arrive within
    // QTRY_VERIFY's default wait.
    QTRY_VERIFY(view.framesPainted() >= start + 10);
  }
};

VEXAL_TEST_MAIN(SplashViewTest)
#include "tst_splash_view.moc"
