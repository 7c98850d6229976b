#include "ui/screen_curtain.h"

#include "ui/screen.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>

namespace {

// The first band of a face, as a share of its height; later bands are sized by their cost.
constexpr int kFirstBandShare = 8;
// No band is thinner than this, so a face is never drawn a few rows at a time.
constexpr int kThinnestBand = 32;

}  // namespace

ScreenCurtain::ScreenCurtain(Screen *screen, QWidget *stack) : QWidget(stack), _screen(screen) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(stack->rect());
  hide();  // until there is a face to show: showing nothing would repaint what lies below
  screen->move(stack->width(), 0);
}

bool ScreenCurtain::faceDrawn() const { return !_screen || _rowsDrawn >= _screen->height(); }

bool ScreenCurtain::drawFace(std::chrono::milliseconds budget) {
  if (faceDrawn()) return true;
  const qint64 budgetNs = std::chrono::nanoseconds(budget).count();
  const int height = _screen->height();
  QElapsedTimer clock;
  clock.start();
  int rows = std::max(height / kFirstBandShare, kThinnestBand);
  while (!faceDrawn()) {
    if (_rowsDrawn > 0) {
      // As many rows as the rest of the budget pays for, at what the rows so far cost.
      const qint64 left = budgetNs - clock.nsecsElapsed();
      if (left <= 0) break;
      const qint64 perRow = std::max<qint64>(1, _nsSpent / _rowsDrawn);
      rows = int(std::clamp<qint64>(left / perRow, kThinnestBand, height));
    }
    _drawBand(rows);
  }
  return faceDrawn();
}

void ScreenCurtain::drawWholeFace() {
  if (!faceDrawn()) _drawBand(_screen->height());
}

void ScreenCurtain::_drawBand(int rows) {
  const QSize size = _screen->size();
  if (_face.isNull()) {
    const qreal dpr = _screen->devicePixelRatioF();
    _face = QPixmap(size * dpr);
    _face.setDevicePixelRatio(dpr);
    _face.fill(Qt::transparent);
  }
  const QRect band = QRect(0, _rowsDrawn, size.width(), rows) & QRect(QPoint(), size);
  QElapsedTimer clock;
  clock.start();
  _screen->render(&_face, band.topLeft(), QRegion(band),
                  DrawWindowBackground | DrawChildren | IgnoreMask);
  _nsSpent += clock.nsecsElapsed();
  _rowsDrawn += band.height();
}

void ScreenCurtain::place(qreal opacity, int dy) {
  _opacity = opacity;
  _dy = dy;
  if (isHidden()) {
    show();
    raise();
  }
  update();
}

void ScreenCurtain::paintEvent(QPaintEvent *) {
  if (_face.isNull()) return;
  QPainter p(this);
  p.setOpacity(_opacity);
  p.drawPixmap(0, _dy, _face);
}
