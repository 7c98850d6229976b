#include "host/host_environment.h"

#include "host/host_rules.h"
#include "platform/file_names.h"
#include "platform/qt_known_folders.h"
#include "platform/web/browser_profile.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "host/windows/win32_host.h"
#endif

namespace {

hostrules::EnvValue readEnv(const char *name) {
#ifdef Q_OS_WIN
  // Through the system's fixed-size buffer, as every Windows program of this product reads it.
  return win32host::readEnvironment(QString::fromLatin1(name).toStdU16String());
#else
  if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
  return qEnvironmentVariable(name).toStdU16String();
#endif
}

QString fromU16(const std::u16string &s) { return QString::fromStdU16String(s); }

}  // namespace

HostEnvironment HostEnvironment::prepare() {
  HostEnvironment env;
  const hostrules::EnvValue userProfile = readEnv("VEXAL_BROWSER_DATA_DIR");
  const QString root = QtKnownFolders().localAppData();
  const hostrules::EnvValue fallback =
      root.isEmpty() ? hostrules::EnvValue{}
                     : hostrules::EnvValue{
                           QDir(root).filePath(QStringLiteral("VexalStudio")).toStdU16String()};
  if (const auto folder =
          hostrules::dataFolderForEngine(userProfile, readEnv("VEXAL_DATA_DIR"), fallback)) {
    env.dataFolder = QDir::cleanPath(fromU16(*folder));
    // One level only: a missing parent is the user's to make. A failure leaves the engine to
    // create (or refuse) the folder itself. It is the user's alone, even when an older version
    // made it open to others.
    if (QFileInfo(QFileInfo(env.dataFolder).absolutePath()).isDir())
      makePrivateFolder(env.dataFolder, ExistingFolder::narrow);
    env.profileFolder = env.dataFolder + QStringLiteral("/browser");
    env.profileSource = ProfileSource::dataFolder;
  } else if (hostrules::isSet(userProfile)) {
    env.profileFolder = fromU16(*userProfile);
    env.profileSource = ProfileSource::user;
  }

  const auto switches = hostrules::switchesToSet(readEnv("QTWEBENGINE_CHROMIUM_FLAGS"));
  env.switchesFromUser = !switches;
  if (switches) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", fromU16(*switches).toLocal8Bit());
  return env;
}

void HostEnvironment::applyToEngine() const {
  if (profileFolder.isEmpty()) return;
  // The folder is made now; the engine itself starts with the first browser view, after the
  // window's first frame (starting it holds the UI thread for a few hundred milliseconds). The
  // engine keeps cookies in it unencrypted on Linux: it is the user's alone. A folder the user
  // named stays as the user made it.
  makePrivateFolder(profileFolder, profileSource == ProfileSource::user ? ExistingFolder::keep
                                                                        : ExistingFolder::narrow);
  web::BrowserProfile::setStoragePath(profileFolder);
}

QString HostEnvironment::compositionMemoryFile() const {
  return dataFolder.isEmpty() ? QString() : dataFolder + QStringLiteral("/view-composition");
}

QString HostEnvironment::describe() const {
  QString profile;
  switch (profileSource) {
    case ProfileSource::user:
      profile = profileFolder + QStringLiteral(" (set by the user)");
      break;
    case ProfileSource::dataFolder:
      profile = profileFolder;
      break;
    case ProfileSource::engineDefault:
      profile = QStringLiteral("the engine's default");
      break;
  }
  return QStringLiteral("[VEXAL] host: data folder %1; browser profile %2; engine switches %3")
      .arg(dataFolder.isEmpty() ? QStringLiteral("none") : dataFolder, profile,
           switchesFromUser ? QStringLiteral("set by the user") : QStringLiteral("added"));
}
