#pragma once

#include "platform/permissions.h"

#include <QString>
#include <QStringList>

// Desktop permissions: the user's files are open to every program the user runs, so storage is
// granted. The application's settings page exists on GNOME (Settings, Apps panel); other
// desktops have none for a program installed from a package.
class QtPermissions final : public Permissions {
 public:
  QCoro::Task<PermissionStatus> storageStatus() override;
  QCoro::Task<PermissionStatus> requestStorage() override;
  QCoro::Task<AppSettingsResult> openAppSettings() override;

  // The program and arguments that open this application's settings page on the desktop named by
  // `currentDesktop` (XDG_CURRENT_DESKTOP, colon-separated), or an empty list when it has none.
  static QStringList settingsCommand(const QString &currentDesktop, const QString &desktopId);
};
