/*
 * Names glyphs of the icon font by code point and offers two static helpers. A constant goes to
 * `paint` as a char16_t, which draws it as a single character in the font that `font` returns, so
 * the font and the constants have to agree.
 */
#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

// Glyphs of the embedded Material Icons font, by code point.
class MaterialIcons {
 public:
  static constexpr char16_t add = 0xe145;
  static constexpr char16_t arrowDropDown = 0xe5c5;
  static constexpr char16_t arrowForward = 0xe5c8;
  static constexpr char16_t autoAwesome = 0xe65f;
  static constexpr char16_t bolt = 0xea0b;
  static constexpr char16_t favorite = 0xe87d;
  static constexpr char16_t favoriteBorder = 0xe87e;
  static constexpr char16_t gridView = 0xe9b0;
  static constexpr char16_t notificationsNone = 0xe7f5;
  static constexpr char16_t personOutline = 0xe7ff;
  static constexpr char16_t photoLibrary = 0xe413;
  static constexpr char16_t shield = 0xe9e0;
  static constexpr char16_t timer = 0xe425;
  static constexpr char16_t errorOutline = 0xe001;
  static constexpr char16_t checkCircle = 0xe86c;
  static constexpr char16_t info = 0xe88e;

  // Rounds `pixelSize` to whole pixels with a floor of 1 and turns hinting off; `paint` uses it.
  static QFont font(qreal pixelSize);
  // Draws `icon` centred in `rect` at `pixelSize`.
  static void paint(QPainter &p, const QRectF &rect, char16_t icon, const QColor &color,
                    qreal pixelSize);
};
