/*
 * Paints a button whose look blends from a grey inactive state to an amber active state as
 * _activeness moves from 0 to 1, with a spinner child taking the label's place while busy. The
 * face is the widget rect minus glowMargin above and below; hit testing, spinner placement and
 * painting all use it. acceptsPress gates clicks from mouse release and keys, as well as the
 * pressed shading and the focus ring, so a busy or inactive button both looks and acts inert.
 */
#include "screens/widgets/accent_button.h"

#include "screens/widgets/app_colors.h"
#include "screens/widgets/spinner.h"
#include "ui/app_fonts.h"
#include "ui/material_icons.h"
#include "ui/painting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// Linear blend of every channel including alpha: t 0 gives a, t 1 gives b, t 0.5 the midpoint.
QColor mix(const QColor &a, const QColor &b, qreal t) {
  return QColor::fromRgbF(
      a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
      a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QFont labelFont() { return AppFonts::sans(15, QFont::ExtraBold, 0.2); }

}  // namespace

AccentButton::AccentButton(const QString &label, int height, qreal radius, QWidget *parent)
    : QAbstractButton(parent),
      _height(height),
      _radius(radius),
      _fade(new QVariantAnimation(this)),
      _spinner(new Spinner(20, 2.4, AppColors::text(), this)) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _spinner->hide();
  _fade->setDuration(250);
  // Each animation step stores the new blend and repaints; nothing else writes _activeness.
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _activeness = v.toReal();
    update();
  });
}

QSize AccentButton::sizeHint() const {
  const QFontMetrics fm(labelFont());
  // Text width plus the 18-pixel arrow and the 6-pixel gap, with 24 on each side; for example, a
  // 100-pixel label at height 52 gives 172×80.
  return QSize(fm.horizontalAdvance(text()) + 18 + 6 + 2 * 24, _height + 2 * glowMargin);
}

QRectF AccentButton::_face() const {
  return QRectF(rect()).adjusted(0, glowMargin, 0, -glowMargin);
}

void AccentButton::setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  _spinner->setVisible(busy);
  update();
}

void AccentButton::setActive(bool active) {
  if (_active == active) return;
  _active = active;
  _fade->stop();
  // Starting from the current blend means a change mid-fade turns back smoothly instead of
  // jumping.
  _fade->setStartValue(_activeness);
  _fade->setEndValue(active ? 1.0 : 0.0);
  _fade->start();
}

bool AccentButton::hitButton(const QPoint &pos) const { return _face().contains(pos); }

void AccentButton::mouseReleaseEvent(QMouseEvent *event) {
  // Skipping the base release keeps clicked from being emitted while still clearing the pressed
  // look.
  if (!acceptsPress()) {
    setDown(false);
    event->accept();
    return;
  }
  QAbstractButton::mouseReleaseEvent(event);
}

void AccentButton::keyPressEvent(QKeyEvent *event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && acceptsPress()) {
    click();
    return;
  }
  if (event->key() == Qt::Key_Space && !acceptsPress()) return;
  QAbstractButton::keyPressEvent(event);
}

void AccentButton::resizeEvent(QResizeEvent *event) {
  QAbstractButton::resizeEvent(event);
  const QRectF face = _face();
  _spinner->move(int(face.center().x() - _spinner->width() / 2.0),
                 int(face.center().y() - _spinner->height() / 2.0));
}

void AccentButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF face = _face();
  const qreal t = _activeness;
  QColor glow = AppColors::accentShadow(16, 6).color;
  glow.setAlphaF(glow.alphaF() * t);
  // Only the colour of accentShadow is used; the offset and blur are given here. Its alpha follows
  // t, so the glow fades together with the fill.
  if (t > 0.01) painting::drawShadow(p, face, _radius, BoxShadow{glow, QPointF(0, 6), 16, 0});
  QColor fill = mix(AppColors::inactiveFill(), AppColors::accent(), t);
  if (isDown() && acceptsPress()) fill = fill.darker(108);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(painting::roundedRect(face, _radius));
  if (hasFocus() && acceptsPress()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x11, 0x18, 0x27, 0x55), 1.5));
    p.drawPath(painting::roundedRect(face.adjusted(1, 1, -1, -1), _radius - 1));
  }
  if (_busy) return;  // the spinner shows instead of the label

  const QColor ink = mix(AppColors::hint(), AppColors::text(), t);
  const QFontMetricsF fm(labelFont());
  const qreal textWidth = fm.horizontalAdvance(text());
  // Label, 6-pixel gap and 18-pixel arrow are centred as one block: a 100-pixel label on a face
  // centred at 150 starts at 88, and the arrow spans 194 to 212.
  const qreal total = textWidth + 6 + 18;
  const qreal left = face.center().x() - total / 2;
  p.setFont(labelFont());
  p.setPen(ink);
  p.drawText(QRectF(left, face.top(), textWidth + 2, face.height()),
             Qt::AlignVCenter | Qt::AlignLeft, text());
  MaterialIcons::paint(p, QRectF(left + textWidth + 6, face.center().y() - 9, 18, 18),
                       MaterialIcons::arrowForward, ink, 18);
}
