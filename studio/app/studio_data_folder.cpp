#include "studio/app/studio_data_folder.h"

#include "platform/console.h"
#include "platform/known_folders.h"
#include "platform/platform.h"
#include "platform/web/browser_profile.h"
#include "studio/config/studio_config.h"
#include "studio/config/studio_diagnostics.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

QString studioDataFolder() {
  QString dir = StudioConfig::env(QStringLiteral("VEXAL_DATA_DIR")).value_or(QString());
  if (dir.isEmpty()) {
    // %LOCALAPPDATA%\VexalStudio on Windows, the per-user data folder elsewhere.
    QString local;
    try {
      local = Platform::knownFolders().localAppData();
    } catch (const FacilityMissing &) {
      local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    dir = local + QStringLiteral("/VexalStudio");
  }
  dir = QDir::cleanPath(dir);
  if (!QDir().mkpath(dir))
    throw std::runtime_error(("cannot create the data folder " + dir).toStdString());
  return dir;
}

QString prepareStudioDataFolder(StudioDiagnostics *diagnostics) {
  const QString dir = studioDataFolder();
  // The browser profile belongs in the same folder. The host sets it before anything touches the
  // profile; when something did first, sign-ins and cookies live elsewhere, and that must show.
  const QString browser = dir + QStringLiteral("/browser");
  if (!web::BrowserProfile::setStoragePath(browser)) {
    const QString line = QStringLiteral("browser profile outside the data folder: ") +
                         QDir::toNativeSeparators(web::BrowserProfile::storagePath()) +
                         QStringLiteral(" instead of ") + QDir::toNativeSeparators(browser);
    diagnostics->log(line);
    console::line(QStringLiteral("[VEXAL] ") + line);
  }
  return dir;
}
