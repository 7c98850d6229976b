#pragma once

#include "ui/box_shadow.h"

#include <QColor>

// The palette and the two shadow recipes the account screens share.
class AppColors {
 public:
  static QColor accent() { return QColor(0xFF, 0xC1, 0x07); }  // amber
  static QColor text() { return QColor(0x11, 0x18, 0x27); }    // main text, active entries
  static QColor secondaryText() { return QColor(0x6B, 0x72, 0x80); }
  static QColor hint() { return QColor(0x9C, 0xA3, 0xAF); }    // hints, inactive entries
  static QColor border() { return QColor(0xE5, 0xE7, 0xEB); }  // borders and dividers
  static QColor inactiveFill() { return QColor(0xF1, 0xF3, 0xF6); }
  static QColor darkBackground() { return QColor(0x0B, 0x0E, 0x14); }   // splash, sign-in
  static QColor lightBackground() { return QColor(0xF7, 0xF8, 0xFA); }  // home
  static QColor sheet() { return QColor(0xF9, 0xFA, 0xFB); }            // sign-in sheet
  static QColor errorRed() { return QColor(0xEF, 0x53, 0x50); }         // red, shade 400
  static QColor warningOrange() { return QColor(0xFF, 0xA7, 0x26); }    // orange, shade 400

  // #111827 at 5 % opacity, `y` down, blurred by `blur`.
  static BoxShadow cardShadow(qreal y = 6, qreal blur = 18);
  // The amber glow: #FFC107 at alpha 0x59, `y` down, blurred by `blur`.
  static BoxShadow accentShadow(qreal blur, qreal y);
};
