/*
 * Reports storage as always granted, and opens the app's settings page only where settingsCommand
 * finds one. openAppSettings takes the desktop id from the application's desktop file name, builds
 * the command, checks that the program is on the path and runs it.
 */
#include "platform/qt_permissions.h"

#include "platform/desktop_command.h"

#include <QGuiApplication>
#include <QStandardPaths>

QCoro::Task<PermissionStatus> QtPermissions::storageStatus() {
  co_return PermissionStatus::granted;
}

QCoro::Task<PermissionStatus> QtPermissions::requestStorage() {
  co_return PermissionStatus::granted;
}

QStringList QtPermissions::settingsCommand(const QString &currentDesktop,
                                           const QString &desktopId) {
  // For example, "ubuntu:GNOME" splits into two names and matches on the second,
  // case-insensitively.
  const QStringList desktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
  const bool gnome = std::any_of(desktops.begin(), desktops.end(), [](const QString &d) {
    return d.compare(u"GNOME", Qt::CaseInsensitive) == 0;
  });
  if (!gnome || desktopId.isEmpty()) return {};
  return {QStringLiteral("gnome-control-center"), QStringLiteral("applications"), desktopId};
}

QCoro::Task<AppSettingsResult> QtPermissions::openAppSettings() {
  QString id = QGuiApplication::desktopFileName();
  // 8 is the length of ".desktop".
  if (id.endsWith(QStringLiteral(".desktop"))) id.chop(8);
  QStringList command = settingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), id);
  if (command.isEmpty() || QStandardPaths::findExecutable(command.first()).isEmpty())
    co_return AppSettingsResult::none;
  const QString program = command.takeFirst();
  const bool opened = co_await DesktopCommand::run(program, command);
  co_return opened ? AppSettingsResult::opened : AppSettingsResult::failed;
}
