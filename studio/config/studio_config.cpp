/*
 * Looks up studio settings by key: the process environment first, else a table filled from
 * build-time deployment constants. The table is a function-local static, built on first use.
 * setBuildTimeTable replaces it whole, so keys missing from the new table then come only from the
 * environment.
 */
#include "studio/config/studio_config.h"

#include <deployment.h>

#include <QProcessEnvironment>

namespace {

QHash<QString, QString> &table() {
  static QHash<QString, QString> t{
      {QStringLiteral("VEXAL_DATA_DIR"), QString(deployment::bakedDataDir)},
      {QStringLiteral("VEXAL_DIAG"), QString(deployment::bakedDiag)},
      {QStringLiteral("VEXAL_DIAG_SKIP_SIGNIN"), QString(deployment::bakedDiagSkipSignIn)},
      {QStringLiteral("VEXAL_DIAG_PINTEREST"), QString(deployment::bakedDiagPinterest)},
      {QStringLiteral("VEXAL_RELAY"), QString(deployment::bakedRelay)},
  };
  return t;
}

}  // namespace

std::optional<QString> StudioConfig::env(const QString &key) {
  QString value = QProcessEnvironment::systemEnvironment().value(key).trimmed();
  // A blank variable counts as unset, so an empty one cannot override a build-time entry.
  if (value.isEmpty()) value = table().value(key).trimmed();
  if (value.isEmpty()) return std::nullopt;
  return value;
}

std::optional<QString> StudioConfig::diagDir() { return env(QStringLiteral("VEXAL_DIAG")); }

bool StudioConfig::diagSkipSignIn() {
  return env(QStringLiteral("VEXAL_DIAG_SKIP_SIGNIN")).has_value();
}

bool StudioConfig::diagPinterest() {
  return env(QStringLiteral("VEXAL_DIAG_PINTEREST")).has_value();
}

QString StudioConfig::relayBase() {
  QString base = env(QStringLiteral("VEXAL_RELAY")).value_or(QString(deployment::relayBaseUrl));
  // Only one slash is removed: a base ending in two slashes keeps one.
  if (base.endsWith(u'/')) base.chop(1);
  return base;
}

const QHash<QString, QString> &StudioConfig::buildTimeTable() { return table(); }

void StudioConfig::setBuildTimeTable(const QHash<QString, QString> &t) { table() = t; }
