#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The studio's settings from the environment, each with a fallback baked in at build time.
class StudioConfig {
 public:
  // The trimmed value of an environment variable; when it is absent or blank, the key's build-time
  // entry (trimmed); none when both are empty or the key has no entry.
  static std::optional<QString> env(const QString &key);

  static std::optional<QString> diagDir();  // VEXAL_DIAG
  static bool diagSkipSignIn();             // VEXAL_DIAG_SKIP_SIGNIN set to anything
  static bool diagPinterest();              // VEXAL_DIAG_PINTEREST set to anything
  // VEXAL_RELAY, else the deployment's relay, with one trailing "/" removed.
  static QString relayBase();

  // The build-time entries by key. A build fills them through CMake; tests may replace them.
  static const QHash<QString, QString> &buildTimeTable();
  static void setBuildTimeTable(const QHash<QString, QString> &table);
};
