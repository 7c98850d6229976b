/*
 * Answers the standard user folders from QStandardPaths, falling back to a fixed folder under the
 * home directory when the toolkit gives no writable location.
 */
#include "platform/qt_known_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString location(QStandardPaths::StandardLocation which, const QString &fallbackUnderHome) {
  const QString path = QStandardPaths::writableLocation(which);
  // For example, an empty download location gives <home>/Downloads.
  return path.isEmpty() ? QDir::home().filePath(fallbackUnderHome) : path;
}

}  // namespace

QString QtKnownFolders::downloads() const {
  return location(QStandardPaths::DownloadLocation, QStringLiteral("Downloads"));
}

QString QtKnownFolders::documents() const {
  return location(QStandardPaths::DocumentsLocation, QStringLiteral("Documents"));
}

QString QtKnownFolders::temporary() const { return QDir::tempPath(); }

// A VexalStudio folder inside the generic data location, for example
// <home>/.local/share/VexalStudio when the fallback applies.
QString QtKnownFolders::applicationSupport() const {
  return QDir(location(QStandardPaths::GenericDataLocation, QStringLiteral(".local/share")))
      .filePath(QStringLiteral("VexalStudio"));
}

QString QtKnownFolders::localAppData() const {
  // %LOCALAPPDATA% on Windows; the XDG data home elsewhere.
  const QString fromEnv = qEnvironmentVariable("LOCALAPPDATA");
  if (!fromEnv.isEmpty()) return fromEnv;
  return location(QStandardPaths::GenericDataLocation, QStringLiteral(".local/share"));
}
