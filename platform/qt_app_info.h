#pragma once

#include "platform/app_info.h"

class QtAppInfo final : public AppInfo {
 public:
  QString appName() const override { return QStringLiteral("VEXAL Studio"); }
  QString version() const override { return QStringLiteral("1.0.10"); }
  QString buildNumber() const override { return QStringLiteral("11"); }
};
