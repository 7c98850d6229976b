#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Where a benchmark runs: offscreen unless a display is given, and in a home of its own (config
// and data folders included), so that it never reads or writes the user's files. Made before the
// QApplication, which reads these settings.
class BenchHome {
 public:
  BenchHome() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (path() + "/.local/share").toUtf8());
  }
  QString path() const { return _dir.path(); }

 private:
  QTemporaryDir _dir;
};
