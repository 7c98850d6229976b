/*
 * The AppInfo implementation giving the program's name, version and build number.
 */
#pragma once

#include "platform/app_info.h"

class QtAppInfo final : public AppInfo {
 public:
  QString appName() const override;
  QString version() const override;
  QString buildNumber() const override;
};
