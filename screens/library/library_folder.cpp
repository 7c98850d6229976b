#include "screens/library/library_folder.h"

#include "platform/known_folders.h"
#include "platform/platform.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The system's wording for why a folder cannot be listed.
std::string reason(std::errc error) { return std::make_error_code(error).message(); }

}  // namespace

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
  // Listed through Qt's own file names: the narrow strings of the C++ library hold the ANSI code
  // page on Windows, where a folder or picture named outside it could not be found again.
  const QFileInfo folder(dir);
  if (!folder.exists()) throw std::runtime_error(reason(std::errc::no_such_file_or_directory));
  if (!folder.isDir()) throw std::runtime_error(reason(std::errc::not_a_directory));
  if (!folder.isReadable()) throw std::runtime_error(reason(std::errc::permission_denied));
  struct Entry {
    QString path;
    qint64 modified;
  };
  std::vector<Entry> entries;
  // Plain files only, hidden ones included: a link to a picture is not the library's file.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (!isLibraryName(info.fileName())) continue;
    // Read once per file, so the order cannot change half-way through a sort.
    entries.push_back({info.filePath(), info.lastModified().toMSecsSinceEpoch()});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
  });
  QStringList paths;
  paths.reserve(qsizetype(entries.size()));
  for (const Entry &e : entries) paths << e.path;
  return paths;
}
