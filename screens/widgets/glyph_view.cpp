/*
 * Draws one icon glyph at its given size inside a fixed box 8 pixels wider and taller, hidden from
 * screen readers.
 */
#include "screens/widgets/glyph_view.h"

#include "ui/accessibility.h"
#include "ui/material_icons.h"

#include <QPainter>

GlyphView::GlyphView(char16_t icon, const QColor &color, int size, QWidget *parent)
    : QWidget(parent), _icon(icon), _color(color), _size(size) {
  setFixedSize(size + 8, size + 8);
  a11y::hideDecoration(this);
}

void GlyphView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  MaterialIcons::paint(p, QRectF(rect()), _icon, _color, _size);
}
