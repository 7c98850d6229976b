#pragma once

#include <QFont>
#include <QString>

// The embedded fonts: a heavy sans for all text, colour emoji as its fallback, and the Material
// Icons font. They ship inside the module, so every machine draws the same letters.
class AppFonts {
 public:
  // Registers the embedded fonts once per process; later calls do nothing. False when one of them
  // could not be registered.
  static bool ensureLoaded();

  static QString sansFamily();
  static QString emojiFamily();
  static QString iconFamily();

  // The sans at a size in logical pixels, with the emoji font behind it for pictographs.
  static QFont sans(qreal pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0);
};
