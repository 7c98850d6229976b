#include "screens/library/library_folder.h"

#include "platform/known_folders.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

QString LibraryFolder::resolveDirectory() {
  const QString dir = Platform::knownFolders().documents() + QStringLiteral("/Vexal");
  QDir().mkpath(dir);
  return dir;
}

bool LibraryFolder::isLibraryName(const QString &name) {
  const QString lower = name.toLower();
  for (const char *ext : {".jpg", ".jpeg", ".png", ".webp", ".heic"}) {
    if (lower.endsWith(QLatin1String(ext))) return true;
  }
  return false;
}

QStringList LibraryFolder::list(const QString &dir) {
  namespace fs = std::filesystem;
  struct Entry {
    QString path;
    qint64 modified;
  };
  std::vector<Entry> entries;
  try {
    for (const fs::directory_entry &entry : fs::directory_iterator(dir.toStdString())) {
      std::error_code ec;
      // The entry's own status: a link to a picture is not the library's file.
      if (!fs::is_regular_file(entry.symlink_status(ec)) || ec) continue;
      const QString path = QString::fromStdString(entry.path().string());
      if (!isLibraryName(QFileInfo(path).fileName())) continue;
      // Read once per file, so the order cannot change half-way through a sort.
      entries.push_back({path, QFileInfo(path).lastModified().toMSecsSinceEpoch()});
    }
  } catch (const fs::filesystem_error &e) {
    throw std::runtime_error(e.code().message());
  }
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
  });
  QStringList paths;
  paths.reserve(qsizetype(entries.size()));
  for (const Entry &e : entries) paths << e.path;
  return paths;
}
