/*
 * Paints a 52-pixel square button whose face is a rounded card inset 5 on each side, with the icon
 * over it. The light style is white with a border and a dark icon; the dark style is translucent
 * white with a white icon. setIcon keeps the accessible name and tooltip in step with the glyph.
 */
#include "screens/widgets/square_icon_button.h"

#include "screens/widgets/app_colors.h"
#include "ui/material_icons.h"
#include "ui/painting.h"

#include <QPainter>

SquareIconButton::SquareIconButton(char16_t icon, const QString &name, Style style, QWidget *parent)
    : PaintedButton(parent), _icon(icon), _style(style) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  setIcon(icon, name);
}

void SquareIconButton::setIcon(char16_t icon, const QString &name) {
  _icon = icon;
  setAccessibleName(name);
  setToolTip(name);
  update();
}

void SquareIconButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 5-pixel inset leaves room outside the face for the focus ring drawn last.
  const QRectF face = QRectF(rect()).adjusted(5, 5, -5, -5);
  if (_style == Style::light) {
    painting::drawCard(p, face, 12, Qt::white, AppColors::border(), 1);
    MaterialIcons::paint(p, face, _icon, AppColors::text(), 20);
  } else {
    painting::drawCard(p, face, 12, QColor(255, 255, 255, 0x24));
    MaterialIcons::paint(p, face, _icon, Qt::white, 22);
  }
  paintFocusRing(p, face, 12);
}
