#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// One card of the showcase: its label, its palette (a light and a dark colour) and, for a saved
// picture, the picture's file.
struct ShowcaseCardData {
  QString label;
  std::array<QColor, 2> colors;
  std::optional<QString> imagePath;

  // The six palettes, in order.
  static const QList<std::array<QColor, 2>> &palettes();
  // The five colour cards shown when no picture was found.
  static QList<ShowcaseCardData> builtInCards();
  // At most twelve cards from `files` (newest first): "Studio · " and the file's short label,
  // the palettes in turn.
  static QList<ShowcaseCardData> fromFiles(const QStringList &files);

  // A card label from a file: its name without the extension, in lower case, without a leading
  // "vexal_"; cut to its first 14 characters when it is 30 characters or longer.
  static QString _shortLabelFromFile(const QString &file);

  static constexpr int maxCards = 12;
};
