/*
 * Draws a fixed-size toolbar button: a rounded white box that tints while the mouse is over it,
 * its bold label centred, and a focus ring inset from the edge. The width follows the label, and
 * the tooltip text also becomes the accessible description and a resting tooltip.
 */
#include "studio/web/toolbar_button.h"

#include "ui/accessibility.h"
#include "ui/resting_tooltip.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int boxHeight = 36;
constexpr int sidePadding = 10;
constexpr QRgb inkColor = 0xFF111827;
constexpr QRgb borderColor = 0xFFE2E8F0;
constexpr QRgb hoverColor = 0xFFF1F5F9;
}  // namespace

ToolbarButton::ToolbarButton(const QString &label, const QString &tooltip, QWidget *parent)
    : PaintedButton(parent), _tooltip(tooltip) {
  setText(label);
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::Bold);
  setFont(f);
  // The labels are arrows and signs: a reader says what the key does.
  a11y::describe(this, tooltip);
  new RestingTooltip(this, tooltip);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToolbarButton::sizeHint() const {
  // The width never falls below the height. A one-character label gives a 36×36 square, and a
  // longer label gets 10 px of padding on each side.
  return {std::max(boxHeight, fontMetrics().horizontalAdvance(text()) + 2 * sidePadding),
          boxHeight};
}

void ToolbarButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1-px border on pixel centres, so it stays sharp and is not
  // clipped at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor::fromRgba(borderColor), 1));
  p.setBrush(underMouse() ? QColor::fromRgba(hoverColor) : QColor(Qt::white));
  p.drawRoundedRect(box, 8, 8);
  p.setPen(QColor::fromRgba(inkColor));
  p.drawText(rect(), Qt::AlignCenter, text());
  // The ring sits 4 px inside the edge with a radius of 6, just inside the box's radius of 8.
  paintFocusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), 6);
}
