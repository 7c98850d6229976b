/*
 * Isolates a test process. One temporary home folder, made once per process, holds the XDG folders
 * that prepareProcess() points the environment at, and headless defaults are set only where
 * nothing is set yet. useTwoOffscreenDisplays() writes a display layout for the offscreen
 * platform. The remaining helpers read folder paths or probe for a free port.
 */
#include "support/test_environment.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdlib>
#include <unistd.h>

namespace testsupport {
namespace {

QTemporaryDir &homeFolder() {
  // A function-local static is made on first use and kept until the process exits, so homeDir()
  // and prepareProcess() see the same folder.
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vexal-test-home-XXXXXX"));
  return dir;
}

void setEnv(const char *name, const QString &value) { qputenv(name, value.toLocal8Bit()); }

// Keeps any non-empty value that is already set; this is how a platform chosen earlier by
// useTwoOffscreenDisplays(), or from outside the process, survives prepareProcess().
void setDefault(const char *name, const char *value) {
  if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}

}  // namespace

void prepareProcess() {
  const QString home = homeFolder().path();
  for (const char *sub : {".config", ".local/share", ".cache", "Downloads", "Documents", "runtime"})
    QDir(home).mkpath(QString::fromLatin1(sub));
  // The runtime folder is made readable, writable and enterable by its owner only.
  QFile::setPermissions(home + "/runtime",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  setEnv("HOME", home);
  setEnv("XDG_CONFIG_HOME", home + "/.config");
  setEnv("XDG_DATA_HOME", home + "/.local/share");
  setEnv("XDG_CACHE_HOME", home + "/.cache");
  setEnv("XDG_DOWNLOAD_DIR", home + "/Downloads");
  setEnv("XDG_DOCUMENTS_DIR", home + "/Documents");
  // The session bus address stays as it is: the secret store is reached through it.

  setDefault("QT_QPA_PLATFORM", "offscreen");
  setDefault("QTWEBENGINE_CHROMIUM_FLAGS",
             "--disable-gpu --disable-background-networking --disable-component-update "
             "--no-first-run");
  // When running as root, the browser engine's sandbox is turned off unless something has already
  // been set.
  if (geteuid() == 0) setDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // This attribute only takes effect if it is set before the application object exists, which is
  // why it is set here.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QString homeDir() { return homeFolder().path(); }

quint16 freeLoopbackPort() {
  // The port is released when probe goes out of scope, so another process can take it before the
  // caller binds it; the result is 0 if listening failed.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

QString buildDir() { return qEnvironmentVariable("VEXAL_BUILD_DIR"); }
QString sourceDir() { return qEnvironmentVariable("VEXAL_SOURCE_DIR"); }

void useTwoOffscreenDisplays() {
  // The file must outlive the application, which reads it when the platform starts.
  static QTemporaryFile screens;
  if (!screens.open()) qFatal("cannot write the offscreen display layout");
  screens.write(R"({"screens": [
    {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1},
    {"name": "right", "x": 1920, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 96, "dpr": 1}
  ]})");
  screens.flush();
  // Overwrites any existing QT_QPA_PLATFORM; prepareProcess() only sets a default, so this value
  // stays.
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.fileName()).toLocal8Bit());
}

}  // namespace testsupport
