#pragma once

#include <QString>
#include <QStringList>

// The "Vexal" picture folder in the user's documents folder, where saved images land, and the rule
// for which of its entries the library shows.
class LibraryFolder {
 public:
  // The documents folder with "/Vexal" appended, created (with parents) when missing; a failure
  // to create is left for the listing to report.
  static QString resolveDirectory();

  // A plain file (not a folder, not a link) whose name ends, in any case, in ".jpg", ".jpeg",
  // ".png", ".webp" or ".heic".
  static bool isLibraryName(const QString &name);

  // The library's files directly inside `dir`, newest first (by last modification; equal times
  // by name). Throws std::runtime_error with the system's reason when the folder cannot be read.
  static QStringList list(const QString &dir);
};
