/*
 * Gives every sidebar key its shared behaviour. Entering and leaving start a short colour fade
 * whose steps repaint the face. paintEvent draws the rounded face, then the subclass's content,
 * then the focus ring.
 */
#include "studio/sidebar/sidebar_button.h"

#include "ui/accessibility.h"
#include "ui/resting_tooltip.h"

#include <QEnterEvent>
#include <QPainter>

SidebarButton::SidebarButton(double scale, const QString &tooltip, QWidget *parent)
    : PaintedButton(parent),
      _scale(scale),
      _faceColor(QColor::fromRgba(face)),
      _tooltip(new RestingTooltip(this, tooltip, tooltipDelayMs)) {
  a11y::describe(this, tooltip);
  _fade.setDuration(hoverMs);
  connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
    _faceColor = value.value<QColor>();
    update();
  });
}

QString SidebarButton::tooltipText() const { return _tooltip->text(); }

void SidebarButton::setScale(double scale) {
  if (scale == _scale) return;
  _scale = scale;
  update();
}

void SidebarButton::enterEvent(QEnterEvent *event) {
  setHovered(true);
  PaintedButton::enterEvent(event);
}

void SidebarButton::leaveEvent(QEvent *event) {
  setHovered(false);
  PaintedButton::leaveEvent(event);
}

void SidebarButton::setHovered(bool hovered) {
  if (_hovered == hovered) return;
  _hovered = hovered;
  // The fade starts from the colour shown now rather than from the old end colour, so a fade
  // reversed midway carries on without a jump.
  _fade.stop();
  _fade.setStartValue(_faceColor);
  _fade.setEndValue(QColor::fromRgba(hovered ? accent : face));
  _fade.start();
}

void SidebarButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  const double radius = 12 * _scale;
  p.setPen(Qt::NoPen);
  p.setBrush(_faceColor);
  p.drawRoundedRect(box, radius, radius);
  paintContent(p, box);
  // The ring is inset by a fixed 4 pixels, which does not follow the scale.
  paintFocusRing(p, box.adjusted(4, 4, -4, -4), radius);
}
