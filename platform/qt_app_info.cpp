#include "platform/qt_app_info.h"

QString QtAppInfo::appName() const { return QStringLiteral("VEXAL Studio"); }

// The project's version, as the build names it.
QString QtAppInfo::version() const { return QStringLiteral(VEXAL_APP_VERSION); }

QString QtAppInfo::buildNumber() const { return QStringLiteral("11"); }
