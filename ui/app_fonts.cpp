/*
 * Registers the bundled font files from the resource system on first use and hands out their
 * family names, keeping the preset names when a file fails or reports no family. load() runs once
 * through the function-local static in loaded(), so any accessor, sans() included, triggers
 * registration on its first call and then reads the cached result.
 */
#include "ui/app_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

struct Loaded {
  bool ok = true;
  QString sans = QStringLiteral("Inter");
  QString emoji = QStringLiteral("Noto Color Emoji");
  QString icons = QStringLiteral("Material Icons");
};

Loaded load() {
  Loaded l;
  const QStringList files = {
      QStringLiteral(":/vexal/fonts/Inter-Regular.otf"),
      QStringLiteral(":/vexal/fonts/Inter-Medium.otf"),
      QStringLiteral(":/vexal/fonts/Inter-SemiBold.otf"),
      QStringLiteral(":/vexal/fonts/Inter-Bold.otf"),
      QStringLiteral(":/vexal/fonts/Inter-ExtraBold.otf"),
      QStringLiteral(":/vexal/fonts/Inter-Black.otf"),
      QStringLiteral(":/vexal/fonts/MaterialIcons-Regular.ttf"),
      QStringLiteral(":/vexal/fonts/NotoColorEmoji.ttf"),
  };
  for (const QString &file : files) {
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0) {
      // Text still shows in the system's fonts; the line says why it looks different.
      qWarning("ui: the embedded font %s could not be loaded", qPrintable(file));
      l.ok = false;
      continue;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) continue;
    // The role comes from the file path; the six Inter weights all write sans, so the first family
    // of the last one registered is kept.
    if (file.contains(QLatin1String("Inter-")))
      l.sans = families.first();
    else if (file.contains(QLatin1String("MaterialIcons")))
      l.icons = families.first();
    else
      l.emoji = families.first();
  }
  return l;
}

const Loaded &loaded() {
  static const Loaded l = load();
  return l;
}

}  // namespace

bool AppFonts::ensureLoaded() { return loaded().ok; }
QString AppFonts::sansFamily() { return loaded().sans; }
QString AppFonts::emojiFamily() { return loaded().emoji; }
QString AppFonts::iconFamily() { return loaded().icons; }

QFont AppFonts::sans(qreal pixelSize, QFont::Weight weight, qreal letterSpacing) {
  QFont f;
  f.setFamilies({sansFamily(), emojiFamily()});
  // Rounded to whole pixels and never below 1: a size of 0.4 rounds to 0 and becomes 1.
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  f.setWeight(weight);
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}
