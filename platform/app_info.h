#pragma once

#include <QString>

// The application's own version information.
class AppInfo {
 public:
  virtual ~AppInfo() = default;

  virtual QString appName() const = 0;
  virtual QString version() const = 0;      // e.g. "1.0.10"
  virtual QString buildNumber() const = 0;  // e.g. "11"
};
