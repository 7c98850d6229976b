/*
 * Paints the studio's loading splash: a black view with the animated "VEXAL" wordmark and, under
 * it, either a "Loading studio" line with cycling dots or a wrapped status message. A precise
 * timer repaints only animatedRect() about every 16 ms, and each paint reads elapsedSeconds() and
 * derives every letter, the dot and the fade from pure static functions of the looped time.
 * setStatus switches the status line and announces it for accessibility. Mouse, wheel and
 * context-menu events are all accepted here, so none reach the widgets beneath.
 */
#include "studio/splash/splash_view.h"

#include "studio/splash/wordmark_layout.h"
#include "ui/accessibility.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr QRgb statusColour = 0xFF787C84;
constexpr double statusSize = 15;
// Each status line is 15 × 1.25 = 18.75 px tall; animatedRect() repeats this sum.
constexpr double statusLineHeight = 1.25;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

QFont statusFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Inter")});
  font.setPixelSize(static_cast<int>(statusSize));
  font.setWeight(QFont::Normal);
  return font;
}

}  // namespace

SplashView::SplashView(QWidget *parent) : QWidget(parent) {
  // paintEvent fills every pixel black itself, so Qt can skip erasing the background before each
  // paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::ArrowCursor);
  setAccessibleName(QStringLiteral("Loading VEXAL Studio"));
  _clock.start();
  // The frame ticker: one repaint per display frame while the view exists.
  _ticker.setTimerType(Qt::PreciseTimer);
  // 16 ms gives roughly 60 repaints a second.
  _ticker.setInterval(16);
  // Only the mark and the status line move: repainting just their box keeps a frame cheap on
  // large windows and software-composited displays.
  connect(&_ticker, &QTimer::timeout, this, [this] { update(animatedRect()); });
  _ticker.start();
}

QRect SplashView::animatedRect() const {
  const WordmarkLayout &mark = WordmarkLayout::splash();
  const double L = (width() - mark.width()) / 2;
  // This is the same baseline formula paintEvent uses, so the box follows the painted mark.
  const double B = height() / 2.0 + 25.92 - 16;
  // From above the dot's highest point to below the "Loading studio" line (a status text is
  // repainted in full when it changes).
  const double top = B - mark.baselineInLetter() - 110 - mark.dot();
  // The status line starts at B + 34 (see paintEvent), then one 18.75 px line plus a 4 px margin
  // below it.
  const double bottom = B + 34 + 15 * 1.25 + 4;
  // The box is wide enough for the wordmark or a 160 px centred span, whichever is wider, with 8
  // px extra on the left.
  const QRectF box(std::min(L, (width() - 160.0) / 2) - 8, top, std::max(mark.width(), 160.0) + 32,
                   bottom - top);
  // A status message can wrap onto any number of lines across nearly the full width, so the whole
  // view is treated as changing.
  if (_status && !_status->isEmpty()) return rect();
  return box.toAlignedRect().intersected(rect());
}

void SplashView::setStatus(const std::optional<QString> &status) {
  // An unchanged status returns early, so it is neither announced again nor repainted.
  if (status == _status) return;
  _status = status;
  // A status is news (a start-up failure): read it out when it appears.
  if (status && !status->isEmpty())
    a11y::announce(this, *status);
  else
    setAccessibleName(QStringLiteral("Loading VEXAL Studio"));
  update();
}

double SplashView::elapsedSeconds() const {
  // A frozen time makes every tick repaint the same picture.
  if (_frozen) return *_frozen;
  return _clock.nsecsElapsed() / 1e9;
}

void SplashView::setClockForTesting(std::optional<double> seconds) {
  _frozen = seconds;
  update();
}

// Letter i starts 0.1·i s into the loop and takes 0.4 s to settle. For example, letter 2 at t =
// 0.4 gives (0.4 − 0.2)/0.4 = 0.5.
double SplashView::letterProgress(double t, int i) { return clamp01((t - 0.1 * i) / 0.4); }

// For example, p = 0.5 gives 1 − 0.125 = 0.875, so the letter has covered most of its rise by
// halfway.
double SplashView::easeOutCubic(double p) { return 1 - std::pow(1 - p, 3); }

// The value is 1 until t = 2.35 and falls to 0 at t = 2.8, the end of the loop. At t = 2.575 it is
// 0.5.
double SplashView::fadeVisibility(double t) { return 1 - clamp01((t - 2.35) / 0.45); }

double SplashView::dotProgress(double t) { return clamp01((t - 0.65) / 0.7); }

// This is a piecewise parabola in four arcs whose peaks shrink. It gives 0 at d = 0 and exactly 1
// at d = 1 (7.5625 × (0.125/2.75)² + 0.984375 = 1), so the dot lands at rest.
double SplashView::bounce(double d) {
  constexpr double n = 7.5625;
  if (d < 1 / 2.75) return n * d * d;
  if (d < 2 / 2.75) {
    d -= 1.5 / 2.75;
    return n * d * d + 0.75;
  }
  if (d < 2.5 / 2.75) {
    d -= 2.25 / 2.75;
    return n * d * d + 0.9375;
  }
  d -= 2.625 / 2.75;
  return n * d * d + 0.984375;
}

double SplashView::pulse(double t) {
  if (t <= 1.4) return 1;
  // After t = 1.4 the dot's radius swings ±14% with a 0.8 s period until the loop restarts.
  return 1 + 0.14 * std::sin((t - 1.4) * 2 * std::numbers::pi / 0.8);
}

// The dots advance 2.5 steps a second through 0–3. For example, T = 1.3 gives floor(3.25) = 3
// dots, and T = 1.7 gives 4 % 4 = 0.
int SplashView::loadingDots(double T) { return static_cast<int>(std::floor(T * 2.5)) % 4; }

void SplashView::paintEvent(QPaintEvent *) {
  ++_frames;
  const double T = elapsedSeconds();
  // T keeps running for the status dots, while t restarts every loopSeconds for the wordmark.
  const double t = std::fmod(T, loopSeconds);
  const double W = width();
  const double H = height();

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.fillRect(rect(), Qt::black);

  const WordmarkLayout &mark = WordmarkLayout::splash();
  const double L = (W - mark.width()) / 2;
  const double B = H / 2 + 25.92 - 16;
  const double V = fadeVisibility(t);

  p.setPen(Qt::white);
  for (int i = 0; i < mark.letterCount(); ++i) {
    const double e = easeOutCubic(letterProgress(t, i));
    const double opacity = e * V;
    // This skips letters that have not started yet, and every letter once the fade reaches 0.
    if (opacity <= 0) continue;
    // A letter starts 26 px below its resting top and rises as e goes to 1.
    const double y = B - mark.baselineInLetter() + (1 - e) * 26;
    p.setOpacity(opacity);
    mark.paintLetter(p, i, QPointF(L + mark.letterOffset(i), y));
  }

  const double d = dotProgress(t);
  // The dot is fully opaque once d ≥ 0.2, that is from t = 0.79.
  const double dotOpacity = std::min(5 * d, 1.0) * V;
  if (dotOpacity > 0) {
    const double g = pulse(t);
    const QPointF centre(L + mark.lettersWidth() + mark.gap() + mark.dot() / 2,
                         B - mark.dot() / 2 - (1 - bounce(d)) * 110);
    const double radius = mark.dot() / 2 * g;
    p.setOpacity(dotOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(WordmarkLayout::dotColour));
    p.drawEllipse(centre, radius, radius);
  }
  p.setOpacity(1);
  paintStatus(p, T, B + 34);
  // Only the first paint after creation emits.
  if (_frames == 1) emit firstFramePainted();
}

void SplashView::paintStatus(QPainter &p, double T, double top) {
  const QFont font = statusFont();
  const double lineHeight = statusSize * statusLineHeight;
  const double W = width();
  p.setFont(font);
  p.setPen(QColor::fromRgba(statusColour));
  const QFontMetricsF metrics(font);
  // Text sits in the middle of its 1.25 line box.
  const double inset = (lineHeight - metrics.height()) / 2 + metrics.ascent();

  if (_status && !_status->isEmpty()) {
    const double maxWidth = std::max(0.0, W - 32);
    QString text = *_status;
    // Line separators let QTextLayout break at each newline inside one paragraph.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double blockWidth = 0;
    QList<QTextLine> lines;
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      // Every line is laid out at the full available width, while blockWidth tracks the widest
      // natural line so the block can be centred.
      line.setLineWidth(maxWidth);
      blockWidth = std::max(blockWidth, line.naturalTextWidth());
      lines.append(line);
    }
    layout.endLayout();
    const double left = (W - blockWidth) / 2;
    for (int i = 0; i < lines.size(); ++i) {
      // Each line's own text, centred in the block.
      const QTextLine &line = lines[i];
      // Trimming drops the spaces left at a wrap, so they do not skew the centring.
      const QString lineText = text.mid(line.textStart(), line.textLength()).trimmed();
      const double lx = left + (blockWidth - metrics.horizontalAdvance(lineText)) / 2;
      p.drawText(QPointF(lx, top + i * lineHeight + inset), lineText);
    }
    return;
  }
  // Centring on the three-dot width keeps the text still while the dots change.
  const QString full = QStringLiteral("Loading studio...");
  const double left = (W - metrics.horizontalAdvance(full)) / 2;
  const QString text = QStringLiteral("Loading studio") + QString(loadingDots(T), u'.');
  p.drawText(QPointF(left, top + inset), text);
}

// Accepting these events stops Qt from passing them on to the parent.
void SplashView::mousePressEvent(QMouseEvent *event) { event->accept(); }
void SplashView::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void SplashView::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void SplashView::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void SplashView::wheelEvent(QWheelEvent *event) { event->accept(); }
void SplashView::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }
