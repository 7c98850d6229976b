/*
 * Draws glyphs of the icon font: `font` makes sure the app fonts are loaded and builds the icon
 * family at a whole pixel size, and `paint` draws one code point centred in a rectangle.
 */
#include "ui/material_icons.h"

#include "ui/app_fonts.h"

#include <QPainter>

QFont MaterialIcons::font(qreal pixelSize) {
  AppFonts::ensureLoaded();
  QFont f(AppFonts::iconFamily());
  // Rounds to whole pixels with a floor of 1, so 0.4 becomes 1.
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

void MaterialIcons::paint(QPainter &p, const QRectF &rect, char16_t icon, const QColor &color,
                          qreal pixelSize) {
  // Saving and restoring keeps the font, pen and hint from leaking into the caller's painter.
  p.save();
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font(pixelSize));
  p.setPen(color);
  p.drawText(rect, Qt::AlignCenter, QString(QChar(icon)));
  p.restore();
}
