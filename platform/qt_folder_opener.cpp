/*
 * Opens a folder, or shows a file, in the file manager. Both entry points first check the path on
 * disk and then try the session-bus file-manager service (ShowFolders or ShowItems). When the
 * service is absent, refuses, or the bus is not built in, they fall back to opening the folder
 * with the desktop's default handler.
 */
#include "platform/qt_folder_opener.h"

#include "platform/desktop_command.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#ifdef VEXAL_SESSION_BUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <qcoro/qcorodbus.h>
#endif

QCoro::Task<bool> QtFolderOpener::openFolder(QString folder) {
  const QFileInfo info(folder);
  if (!info.isDir()) co_return false;
  const QString path = info.absoluteFilePath();
  // A false from the bus path falls through to the desktop opener rather than failing.
  if (co_await callFileManager(QStringLiteral("ShowFolders"), path)) co_return true;
  co_return co_await openWithDesktop(path);
}

QCoro::Task<bool> QtFolderOpener::revealFile(QString file) {
  const QFileInfo info(file);
  if (!info.exists()) co_return false;
  if (co_await callFileManager(QStringLiteral("ShowItems"), info.absoluteFilePath()))
    co_return true;
  // Without the service, the folder alone.
  co_return co_await openWithDesktop(info.absolutePath());
}

QCoro::Task<bool> QtFolderOpener::callFileManager(const QString &method, const QString &path) {
#ifdef VEXAL_SESSION_BUS
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return false;
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  // Asking an absent, not activatable service would wait for the bus's own time-out.
  const auto registered = bus.interface()->isServiceRegistered(service);
  const QStringList activatable = bus.interface()->activatableServiceNames();
  if (!registered.value() && !activatable.contains(service)) co_return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, QStringLiteral("/org/freedesktop/FileManager1"), service, method);
  // The arguments are a list holding one file URL and an empty second text.
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // Waits at most 10000 ms; a time-out or error reply counts as failure and leads to the fallback.
  const QDBusPendingCall pending = bus.asyncCall(call, 10000);
  const QDBusMessage reply = co_await qCoro(pending).waitForFinished();
  co_return reply.type() == QDBusMessage::ReplyMessage;
#else
  Q_UNUSED(method);
  Q_UNUSED(path);
  co_return false;
#endif
}

QCoro::Task<bool> QtFolderOpener::openWithDesktop(const QString &folder) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  const QStringList args{QUrl::fromLocalFile(folder).toString()};
  co_return co_await DesktopCommand::run(QStringLiteral("xdg-open"), args);
#else
  co_return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
#endif
}
