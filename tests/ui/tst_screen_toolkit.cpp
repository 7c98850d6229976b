// The screen toolkit: the screen stack's operations and back requests, modal routes awaited with
// co_await, floating notices, the window classes and the embedded fonts.

#include "support/test_environment.h"
#include "ui/app_fonts.h"
#include "ui/centered_max_width.h"
#include "ui/floating_notice.h"
#include "ui/material_icons.h"
#include "ui/modal_route.h"
#include "ui/painting.h"
#include "ui/responsive.h"
#include "ui/screen.h"
#include "ui/screen_curtain.h"
#include "ui/screen_stack.h"

#include <QElapsedTimer>
#include <cmath>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <qcoro/qcorotask.h>

namespace {

// A screen that may refuse the back request and counts how often it was asked.
class TestScreen : public Screen {
 public:
  explicit TestScreen(const QString &name, bool allowBack = true, int inset = 0)
      : _allowBack(allowBack), _inset(inset) {
    setObjectName(name);
  }
  bool handleBackRequest() override {
    ++asked;
    return _allowBack;
  }
  int noticeBottomInset() const override { return _inset; }
  int asked = 0;

 private:
  bool _allowBack;
  int _inset;
};

// A screen filled with one colour that counts how often it was painted.
class PaintedScreen : public Screen {
 public:
  explicit PaintedScreen(QColor colour) : _colour(colour) {}
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent *) override {
    ++paints;
    QPainter(this).fillRect(rect(), _colour);
  }

 private:
  QColor _colour;
};

// A screen of four rows, each slow to paint by `paintMs`, with text across the row edges. Each
// row notes in which of the curtain's calls (`call`) it was painted.
class SlowScreen : public Screen {
 public:
  explicit SlowScreen(int paintMs) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 4; ++i) layout->addWidget(new Row(i, paintMs, this));
  }
  int call = 0;
  QList<QSet<int>> rowsPaintedPerCall = QList<QSet<int>>(50);

 private:
  class Row : public QWidget {
   public:
    Row(int index, int paintMs, SlowScreen *screen)
        : QWidget(screen), _index(index), _paintMs(paintMs), _screen(screen) {}

   protected:
    void paintEvent(QPaintEvent *) override {
      _screen->rowsPaintedPerCall[_screen->call].insert(_index);
      QElapsedTimer spent;
      spent.start();
      while (spent.elapsed() < _paintMs) {
      }
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      QLinearGradient fill(0, 0, width(), height());
      fill.setColorAt(0, QColor::fromHsv(_index * 80, 200, 230));
      fill.setColorAt(1, QColor::fromHsv(_index * 80 + 40, 120, 120));
      p.fillRect(rect(), fill);
      p.setFont(QFont(QStringLiteral("Inter"), 40));
      for (int y = -20; y < height() + 40; y += 23)
        p.drawText(QPointF(10 + y % 50, y), QStringLiteral("row %1 · %2").arg(_index).arg(y));
    }

   private:
    int _index;
    int _paintMs;
    SlowScreen *_screen;
  };
};

QStringList names(const ScreenStack &stack) {
  QStringList out;
  for (Screen *s : stack.screens()) out << s->objectName();
  return out;
}

}  // namespace

class ScreenToolkitTest : public QObject {
  Q_OBJECT

 private slots:
  void stackOperations_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("deleted");
    QTest::newRow("push") << "push" << QStringList{"a", "b", "c", "d"} << QStringList{};
    QTest::newRow("pop") << "pop" << QStringList{"a", "b"} << QStringList{"c"};
    QTest::newRow("pop until first")
        << "popUntilFirst" << QStringList{"a"} << QStringList{"b", "c"};
    QTest::newRow("replace top") << "replaceTop" << QStringList{"a", "b", "d"} << QStringList{"c"};
    QTest::newRow("replace all") << "replaceAll" << QStringList{"d"} << QStringList{"a", "b", "c"};
  }

  void stackOperations() {
    QFETCH(QString, operation);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, deleted);
    ScreenStack stack;
    stack.resize(800, 600);
    stack.show();
    QMap<QString, QPointer<Screen>> made;
    for (const QString n : {"a", "b", "c"}) {
      made[n] = new TestScreen(n);
      stack.push(made[n], ScreenTransition::none());
    }
    auto *d = new TestScreen("d");
    made["d"] = d;
    const auto fade = ScreenTransition::fade(120);
    if (operation == "push")
      stack.push(d, fade);
    else if (operation == "pop")
      stack.pop();
    else if (operation == "popUntilFirst")
      stack.popUntilFirst();
    else if (operation == "replaceTop")
      stack.replaceTop(d, fade);
    else if (operation == "replaceAll")
      stack.replaceAll(d, fade);
    if (operation == "pop" || operation == "popUntilFirst") delete d;

    QCOMPARE(names(stack), expected);
    QCOMPARE(stack.top()->objectName(), expected.last());
    // Leaving screens stay until their transition has run, then go.
    QTRY_VERIFY(!stack.isAnimating());
    for (const QString &n : deleted) QTRY_VERIFY2(made[n].isNull(), qPrintable(n + " still alive"));
    // Only the top screen is shown; the ones below keep their state, hidden.
    for (Screen *s : stack.screens()) QCOMPARE(s->isVisible(), s == stack.top());
  }

  void fadeRunsForItsLength() {
    ScreenStack stack;
    stack.resize(800, 600);
    stack.show();
    QPointer<Screen> first = new TestScreen("first");
    stack.push(first, ScreenTransition::none());
    QElapsedTimer clock;
    clock.start();
    stack.replaceAll(new TestScreen("second"), ScreenTransition::fade(300));
    QVERIFY(stack.isAnimating());
    QVERIFY(first);  // still shown beneath the incoming screen
    QTRY_VERIFY(!stack.isAnimating());
    QVERIFY2(clock.elapsed() >= 280, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(first.isNull());
  }

  // A screen coming in is seen fading in over the one below, but it is painted once for its
  // whole transition and then moved and faded as a picture: painting it again for each frame
  // held the window for tens of milliseconds a frame.
  void aScreenIsPaintedOnceForItsTransition() {
    ScreenStack stack;
    stack.resize(400, 300);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    stack.push(new PaintedScreen(Qt::blue), ScreenTransition::none());
    auto *entering = new PaintedScreen(Qt::red);
    stack.push(entering, ScreenTransition::fade(1000));
    auto centre = [&stack] { return stack.grab().toImage().pixelColor(200, 150); };
    QTRY_VERIFY(centre().red() > 60 && centre().blue() > 60);
    QTRY_VERIFY(!stack.isAnimating());
    // A quick screen's face takes two bands (the first one measures the cost); then the screen
    // is painted once in its place.
    QVERIFY2(entering->paints <= 3, qPrintable(QString::number(entering->paints)));
    QCOMPARE(entering->pos(), QPoint(0, 0));
    QTRY_COMPARE(centre(), QColor(Qt::red));
  }

  // A screen slow to paint the first time has its face drawn over several turns, each turn
  // within its share of a frame; a quick one is drawn in one. Either way the face is the screen
  // as a whole grab shows it.
  void aFaceIsDrawnOverAsManyTurnsAsItNeeds_data() {
    QTest::addColumn<int>("paintMs");
    QTest::addColumn<bool>("oneTurn");
    QTest::newRow("slow") << 4 << false;
    QTest::newRow("quick") << 0 << true;
  }
  void aFaceIsDrawnOverAsManyTurnsAsItNeeds() {
    QFETCH(int, paintMs);
    QFETCH(bool, oneTurn);
    QWidget host;
    host.resize(400, 360);
    auto *screen = new SlowScreen(paintMs);
    screen->setParent(&host);
    screen->resize(host.size());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    ScreenCurtain curtain(screen, &host);
    screen->rowsPaintedPerCall.fill({});  // only the curtain's painting counts
    QVERIFY(!curtain.faceDrawn());
    while (!curtain.drawFace(std::chrono::milliseconds(6))) {
      ++screen->call;
      QVERIFY(screen->call < 40);
    }
    const int calls = screen->call + 1;
    if (oneTurn) {
      QCOMPARE(calls, 1);
    } else {
      QVERIFY2(calls >= 2, qPrintable(QString::number(calls)));
      for (const QSet<int> &rows : screen->rowsPaintedPerCall) QVERIFY(rows.size() < 4);
    }
    ++screen->call;  // the whole grab below is not the curtain's
    QCOMPARE(curtain.face().toImage(), screen->grab().toImage());
  }

  // The stack shows nothing of a slow screen until its face is whole: the fade starts then.
  void aSlowScreenFadesInOnlyOnceItsFaceIsWhole() {
    ScreenStack stack;
    stack.resize(400, 360);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    stack.push(new PaintedScreen(Qt::blue), ScreenTransition::none());
    stack.push(new SlowScreen(4), ScreenTransition::fade(200));
    ScreenCurtain *curtain = nullptr;
    for (QWidget *w : stack.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (auto *c = dynamic_cast<ScreenCurtain *>(w)) curtain = c;
    QVERIFY(curtain);
    struct PaintWatch : QObject {
      ScreenCurtain *curtain;
      int paints = 0, partial = 0;
      bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
          ++paints;
          partial += !curtain->faceDrawn();
        }
        return false;
      }
    } watch;
    watch.curtain = curtain;
    curtain->installEventFilter(&watch);
    QTRY_VERIFY(!stack.isAnimating());
    QVERIFY(watch.paints > 0);
    QCOMPARE(watch.partial, 0);
  }

  void backRequest_data() {
    QTest::addColumn<int>("trigger");  // 0 Alt+Left, 1 mouse back button, 2 Escape
    QTest::addColumn<bool>("allow");
    QTest::addColumn<int>("depthAfter");
    for (int trigger : {0, 1, 2}) {
      const QByteArray n = QByteArray::number(trigger);
      QTest::newRow("allowed " + n) << trigger << true << 1;
      QTest::newRow("refused " + n) << trigger << false << 2;
    }
  }

  void backRequest() {
    QFETCH(int, trigger);
    QFETCH(bool, allow);
    QFETCH(int, depthAfter);
    ScreenStack stack;
    stack.resize(800, 600);
    stack.push(new TestScreen("home"), ScreenTransition::none());
    auto *top = new TestScreen("top", allow);
    auto *field = new QLineEdit(top);  // the request comes from whatever has the focus
    stack.push(top, ScreenTransition::none());
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    field->setFocus();
    if (trigger == 0) QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
    if (trigger == 1) QTest::mousePress(field, Qt::BackButton);
    if (trigger == 2) QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(top->asked, 1);
    QCOMPARE(stack.depth(), depthAfter);
  }

  void backRequestNeverClosesTheFirstScreen() {
    ScreenStack stack;
    auto *only = new TestScreen("only");
    stack.push(only, ScreenTransition::none());
    stack.show();
    QVERIFY(!stack.requestBack());
    QCOMPARE(stack.depth(), 1);
    QCOMPARE(only->asked, 1);
  }

  void modalRouteAnswersItsWaiter() {
    ScreenStack stack;
    stack.resize(800, 600);
    stack.push(new TestScreen("s"), ScreenTransition::none());
    stack.show();
    auto *content = new QLabel("Sure?");
    QVariant answer;
    bool done = false;
    ModalRoute::open(&stack, content, {}).then([&](QVariant v) {
      answer = v;
      done = true;
    });
    ModalRoute *route = ModalRoute::topmost(&stack);
    QVERIFY(route);
    QCOMPARE(ModalRoute::of(content), route);
    // Centred dialog.
    QVERIFY((content->geometry().center() - stack.rect().center()).manhattanLength() <= 2);
    route->close(QStringLiteral("yes"));
    QTRY_VERIFY(done);
    QCOMPARE(answer.toString(), QStringLiteral("yes"));
    QTRY_VERIFY(!ModalRoute::topmost(&stack));
  }

  void modalBarrier_data() {
    QTest::addColumn<bool>("dismissible");
    QTest::addColumn<int>("input");  // 0 click outside, 1 Escape
    QTest::newRow("dismissible, click outside") << true << 0;
    QTest::newRow("dismissible, Escape") << true << 1;
    QTest::newRow("insists, click outside") << false << 0;
    QTest::newRow("insists, Escape") << false << 1;
  }

  void modalBarrier() {
    QFETCH(bool, dismissible);
    QFETCH(int, input);
    ScreenStack stack;
    stack.resize(800, 600);
    stack.push(new TestScreen("below"), ScreenTransition::none());
    auto *top = new TestScreen("top");
    stack.push(top, ScreenTransition::none());
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    bool done = false;
    QVariant answer = QStringLiteral("unset");
    ModalRoute::Options options;
    options.barrierDismissible = dismissible;
    options.placement = ModalRoute::Placement::sheet;
    auto *content = new QLabel("sheet");
    content->setMinimumSize(300, 200);
    ModalRoute::open(&stack, content, options).then([&](QVariant v) {
      answer = v;
      done = true;
    });
    ModalRoute *route = ModalRoute::topmost(&stack);
    // A sheet sits on the bottom edge.
    QCOMPARE(content->geometry().bottom(), stack.rect().bottom());
    if (input == 0)
      QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(10, 10));
    else
      QTest::keyClick(content, Qt::Key_Escape);
    if (dismissible) {
      QTRY_VERIFY(done);
      QVERIFY(!answer.isValid());
    } else {
      QTest::qWait(50);
      QVERIFY(!done);
      QCOMPARE(ModalRoute::topmost(&stack), route);
      route->close(QStringLiteral("ok"));
      QTRY_VERIFY(done);
      QCOMPARE(answer.toString(), QStringLiteral("ok"));
    }
    // The back request never reached the screen below the route.
    QCOMPARE(top->asked, 0);
    QCOMPARE(stack.depth(), 2);
  }

  // The barrier darkens around a dialog without painting the dialog again at every step.
  void aDialogIsNotRepaintedWhileItsBarrierFades() {
    ScreenStack stack;
    stack.resize(400, 300);
    stack.push(new PaintedScreen(Qt::white), ScreenTransition::none());
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    auto *content = new PaintedScreen(Qt::blue);
    content->setFixedSize(200, 150);
    ModalRoute::Options options;
    options.transitionMs = 600;
    ModalRoute::open(&stack, content, options);
    ModalRoute *route = ModalRoute::topmost(&stack);
    QVERIFY(route);
    QImage white(1, 1, QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter(&white).fillRect(white.rect(), options.barrierColor);
    // Half-way the barrier is between the screen and its final colour (one grab, one paint).
    QPointer<QVariantAnimation> fade = route->findChild<QVariantAnimation *>();
    QVERIFY(fade);
    QTRY_VERIFY(!fade || fade->currentValue().toReal() > 0.3);
    if (fade && fade->currentValue().toReal() < 0.8) {
      const int halfWay = stack.grab().toImage().pixelColor(2, 2).red();
      QVERIFY2(halfWay < 250 && halfWay > white.pixelColor(0, 0).red() + 10,
               qPrintable(QString::number(halfWay)));
    }
    QTRY_VERIFY(!fade);
    QVERIFY2(content->paints <= 4, qPrintable(QString::number(content->paints)));
    // At the end the whole barrier has its colour, and the dialog shows on top of it.
    const QImage shown = stack.grab().toImage();
    const QRect dialog = content->geometry();
    for (const QPoint &outside : {QPoint(2, 2), dialog.topLeft() - QPoint(1, 1),
                                  QPoint(dialog.left() - 1, dialog.bottom())})
      QCOMPARE(shown.pixelColor(outside), white.pixelColor(0, 0));
    QCOMPARE(shown.pixelColor(dialog.center()), QColor(Qt::blue));
  }

  void drawerRunsAlongTheRightEdge() {
    ScreenStack stack;
    stack.resize(1000, 700);
    stack.push(new TestScreen("s"), ScreenTransition::none());
    stack.show();
    auto *panel = new QLabel("drawer");
    panel->setFixedWidth(320);
    ModalRoute::Options options;
    options.placement = ModalRoute::Placement::drawer;
    bool done = false;
    ModalRoute::open(&stack, panel, options).then([&done](QVariant) { done = true; });
    QCOMPARE(panel->geometry(), QRect(1000 - 320, 0, 320, 700));
    // The route follows the window's size.
    stack.resize(1200, 800);
    QCOMPARE(panel->geometry(), QRect(1200 - 320, 0, 320, 800));
    ModalRoute::topmost(&stack)->close();
    QTRY_VERIFY(done);
  }

  void modalWaiterResumesWhenTheWindowGoes() {
    auto *stack = new ScreenStack;
    stack->push(new TestScreen("s"), ScreenTransition::none());
    stack->show();
    bool done = false;
    QVariant answer = QStringLiteral("unset");
    ModalRoute::open(stack, new QLabel("x"), {}).then([&](QVariant v) {
      answer = v;
      done = true;
    });
    delete stack;
    QTRY_VERIFY(done);
    QVERIFY(!answer.isValid());
  }

  void noticesShowOneAtATimeAboveTheBar() {
    ScreenStack stack;
    stack.resize(900, 600);
    stack.push(new TestScreen("s", true, 90), ScreenTransition::none());
    stack.show();
    FloatingNotice::Options options;
    options.durationMs = 200;
    options.background = QColor("#EF5350");
    QPointer<FloatingNotice> first = FloatingNotice::show(&stack, "first", options);
    QPointer<FloatingNotice> second = FloatingNotice::show(&stack, "second", options);
    QCOMPARE(FloatingNotice::current(&stack), second.data());
    QCOMPARE(FloatingNotice::current(&stack)->text(), QStringLiteral("second"));
    QTRY_VERIFY(first.isNull());
    // Above the 90-pixel bar of the top screen, centred.
    QVERIFY(second->geometry().bottom() <= 600 - 90);
    QCOMPARE(second->geometry().center().x(), stack.rect().center().x());
    // Gone after its duration.
    QTRY_VERIFY(second.isNull());
    QVERIFY(!FloatingNotice::current(&stack));
  }

  void windowClasses_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("tablet");
    QTest::newRow("1440x900") << QSize(1440, 900) << true;
    QTest::newRow("1280x800") << QSize(1280, 800) << true;
    QTest::newRow("770x700") << QSize(770, 700) << true;
    QTest::newRow("900x600") << QSize(900, 600) << true;
    QTest::newRow("900x599") << QSize(900, 599) << false;
    QTest::newRow("599x900") << QSize(599, 900) << false;
  }

  void windowClasses() {
    QFETCH(QSize, window);
    QFETCH(bool, tablet);
    QCOMPARE(Responsive::isTablet(window), tablet);

    // CenteredMaxWidth centres at most 500 wide on tablets and leaves the content alone otherwise.
    QWidget top;
    auto *content = new QWidget;
    auto *frame = new CenteredMaxWidth(content, 500, QMargins(), &top);
    top.resize(window);
    frame->setGeometry(top.rect());
    top.show();
    QApplication::processEvents();
    const int expectedWidth = tablet ? std::min(500, window.width()) : window.width();
    QCOMPARE(content->width(), expectedWidth);
    QCOMPARE(content->x(), (window.width() - expectedWidth) / 2);
    QCOMPARE(content->y(), 0);
  }

  // A photo is cut to its avatar once, and again as soon as the photo or the size changes: a
  // kept crop of the old photo would show the user their previous picture.
  void coverCropIsKeptUntilThePictureChanges() {
    painting::CoverCropCache cache;
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QImage &first = cache.of(red, QSize(40, 40));
    QCOMPARE(first.size(), QSize(40, 40));
    const qint64 kept = first.cacheKey();
    QCOMPARE(cache.of(red, QSize(40, 40)).cacheKey(), kept);
    QImage blue(200, 100, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QCOMPARE(cache.of(blue, QSize(40, 40)).pixelColor(20, 20), QColor(Qt::blue));
    QCOMPARE(cache.of(blue, QSize(80, 80)).size(), QSize(80, 80));
    QCOMPARE(cache.of(QImage(), QSize(80, 80)).isNull(), true);
  }

  // A card's shadow: dark under the card, fading the same way on every side to nothing at its
  // margin. Drawn again at half the alpha (a glow fading in) it is the same shadow at half
  // strength, and the full one drawn after it is not left at half.
  void shadowsFadeEvenlyAndFollowTheirAlpha() {
    auto shadowOf = [](int alpha) {
      QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
      canvas.fill(Qt::transparent);
      QPainter p(&canvas);
      painting::drawShadow(p, QRectF(40, 40, 40, 40), 0, BoxShadow{QColor(0, 0, 0, alpha), {}, 20, 0});
      return canvas;
    };
    const QImage half = shadowOf(128);
    const QImage full = shadowOf(255);
    auto alphaAt = [](const QImage &image, int x, int y) { return qAlpha(image.pixel(x, y)); };
    QVERIFY2(alphaAt(full, 60, 60) > 200, qPrintable(QString::number(alphaAt(full, 60, 60))));
    for (int d : {2, 8, 16}) {
      const int left = alphaAt(full, 40 - d, 60);
      QVERIFY2(left > 0, qPrintable(QString::number(d)));
      QVERIFY(qAbs(alphaAt(full, 79 + d, 60) - left) <= 1);
      QVERIFY(qAbs(alphaAt(full, 60, 40 - d) - left) <= 1);
      QVERIFY(qAbs(alphaAt(full, 60, 79 + d) - left) <= 1);
    }
    QVERIFY(alphaAt(full, 38, 60) > alphaAt(full, 32, 60));
    QVERIFY(alphaAt(full, 32, 60) > alphaAt(full, 24, 60));
    QCOMPARE(alphaAt(full, 5, 60), 0);
    for (int x : {20, 30, 36, 44, 60})
      QVERIFY2(qAbs(alphaAt(half, x, 60) - alphaAt(full, x, 60) / 2) <= 2, qPrintable(QString::number(x)));
    QCOMPARE(shadowOf(128), half);
  }

  void largeShadowsMatchAWholeBlur_data() {
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("blur");
    QTest::addColumn<qreal>("spread");
    QTest::addColumn<bool>("topCornersOnly");
    QTest::newRow("card") << QRectF(30, 30, 340, 220) << 24.0 << 30.0 << 0.0 << false;
    QTest::newRow("sheet, top corners") << QRectF(20, 40, 300, 180) << 28.0 << 20.0 << 2.0 << true;
    QTest::newRow("fractional size")
        << QRectF(25.5, 30.25, 301.5, 150.75) << 12.0 << 16.0 << 0.0 << false;
    QTest::newRow("wide and low") << QRectF(40, 40, 360, 24) << 12.0 << 24.0 << 0.0 << false;
    QTest::newRow("glow, too small to stretch")
        << QRectF(60, 60, 16, 16) << 8.0 << 12.0 << 4.0 << false;
  }

  void largeShadowsMatchAWholeBlur() {
    QFETCH(QRectF, rect);
    QFETCH(qreal, radius);
    QFETCH(qreal, blur);
    QFETCH(qreal, spread);
    QFETCH(bool, topCornersOnly);
    // The same look at a second size, a quarter smaller, is built from what the first one kept.
    for (const QRectF &card : {rect, rect.adjusted(0, 0, -rect.width() / 4, -rect.height() / 4)}) {
      QImage drawn(440, 320, QImage::Format_ARGB32_Premultiplied);
      drawn.fill(Qt::transparent);
      {
        QPainter p(&drawn);
        painting::drawShadow(p, card, radius, BoxShadow{Qt::black, {}, blur, spread},
                             topCornersOnly);
      }
      const QRectF shape = card.adjusted(-spread, -spread, spread, spread);
      const QImage whole =
          painting::shadowMask(shape.size(), radius + spread, int(blur / 2), topCornersOnly);
      const int margin = (whole.width() - int(std::ceil(shape.width()))) / 2;
      QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
      expected.fill(Qt::transparent);
      {
        QPainter p(&expected);
        p.drawImage(shape.topLeft() - QPointF(margin, margin), whole);
      }
      int worst = 0;
      QPoint at;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
          if (const int d = qAbs(qAlpha(drawn.pixel(x, y)) - qAlpha(expected.pixel(x, y)));
              d > worst) {
            worst = d;
            at = {x, y};
          }
      QVERIFY2(worst <= 1, qPrintable(QStringLiteral("%1 wide: off by %2 at %3,%4")
                                          .arg(card.width())
                                          .arg(worst)
                                          .arg(at.x())
                                          .arg(at.y())));
      // The shadow is really there: dense under the shape, nothing far from it.
      QVERIFY(qAlpha(drawn.pixel(card.center().toPoint())) > 100);
      QCOMPARE(qAlpha(drawn.pixel(drawn.width() - 1, drawn.height() - 1)), 0);
    }
  }

  void embeddedFonts() {
    QVERIFY(AppFonts::ensureLoaded());
    QCOMPARE(AppFonts::sansFamily(), QStringLiteral("Inter"));
    QVERIFY(QFontDatabase::families().contains(AppFonts::iconFamily()));
    QVERIFY(QFontDatabase::families().contains(AppFonts::emojiFamily()));
    // Every icon the screens draw exists in the embedded icon font.
    const QRawFont icons = QRawFont::fromFont(MaterialIcons::font(24));
    for (char16_t c : {MaterialIcons::add, MaterialIcons::arrowForward, MaterialIcons::gridView,
                       MaterialIcons::photoLibrary, MaterialIcons::notificationsNone,
                       MaterialIcons::timer, MaterialIcons::personOutline, MaterialIcons::favorite,
                       MaterialIcons::arrowDropDown, MaterialIcons::shield})
      QVERIFY2(icons.supportsCharacter(QChar(c)), qPrintable(QString::number(c, 16)));
    // The flag of the mobile field comes from the emoji font behind the sans.
    const QRawFont emoji = QRawFont::fromFont(QFont(AppFonts::emojiFamily()));
    QVERIFY(emoji.supportsCharacter(char32_t(0x1F1EE)));
  }
};

VEXAL_TEST_MAIN(ScreenToolkitTest)
#include "tst_screen_toolkit.moc"
