/*
 * Builds showcase cards: a shared table of six two-colour palettes, five built-in labelled cards,
 * or up to maxCards cards made from picture files and labelled by their names. Cards take palettes
 * by position, so colours repeat in a fixed order.
 */
#include "screens/widgets/showcase_card_data.h"

#include <QFileInfo>

const QList<std::array<QColor, 2>> &ShowcaseCardData::palettes() {
  static const QList<std::array<QColor, 2>> list{
      {QColor(0xD8, 0x90, 0x70), QColor(0xB5, 0x65, 0x4C)},
      {QColor(0x7A, 0x6F, 0x8C), QColor(0x4B, 0x44, 0x58)},
      {QColor(0x85, 0xA4, 0x7D), QColor(0x5B, 0x7A, 0x56)},
      {QColor(0xD8, 0xC2, 0x8A), QColor(0xB3, 0x9A, 0x5F)},
      {QColor(0x7C, 0x92, 0xAE), QColor(0x4E, 0x65, 0x84)},
      {QColor(0xC7, 0x8B, 0x9E), QColor(0x8F, 0x5B, 0x6D)},
  };
  return list;
}

QList<ShowcaseCardData> ShowcaseCardData::builtInCards() {
  const QStringList labels{QStringLiteral("Studio · terracotta"), QStringLiteral("Drape · dusk"),
                           QStringLiteral("Weave · sage"), QStringLiteral("Loom · sand"),
                           QStringLiteral("Atelier · slate")};
  QList<ShowcaseCardData> cards;
  // Only the first five palettes are used here.
  for (int i = 0; i < labels.size(); ++i) cards.append({labels[i], palettes()[i], std::nullopt});
  return cards;
}

QList<ShowcaseCardData> ShowcaseCardData::fromFiles(const QStringList &files) {
  QList<ShowcaseCardData> cards;
  for (int i = 0; i < files.size() && cards.size() < maxCards; ++i)
    cards.append({QStringLiteral("Studio · ") + _shortLabelFromFile(files[i]),
                  palettes()[i % palettes().size()], files[i]});
  return cards;
}

QString ShowcaseCardData::_shortLabelFromFile(const QString &file) {
  // Keeps the text after the last slash, or the whole string when there is none.
  QString name = file.section(u'/', -1);
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  name = name.toLower();
  // The prefix is tested after lower-casing, so a file named VEXAL_Sunset.png gives sunset.
  if (name.startsWith(QLatin1String("vexal_"))) name.remove(0, 6);
  return name.size() < 30 ? name : name.left(14);
}
