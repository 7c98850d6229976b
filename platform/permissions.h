#pragma once

#include <qcoro/qcorotask.h>

enum class PermissionStatus { granted, denied };

// What opening the application's settings page did: opened, or the desktop has no such page (the
// screen then says so), or the page exists but could not be opened.
enum class AppSettingsResult { opened, none, failed };

// The operating system's permissions for this application.
class Permissions {
 public:
  virtual ~Permissions() = default;
  // Access to the user's files. A desktop grants it to every program the user runs.
  virtual QCoro::Task<PermissionStatus> storageStatus() = 0;
  virtual QCoro::Task<PermissionStatus> requestStorage() = 0;
  // Opens the desktop's settings page of this application. Never throws.
  virtual QCoro::Task<AppSettingsResult> openAppSettings() = 0;
};
