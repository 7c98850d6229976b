#pragma once

// A desktop helper program (xdg-open, xdg-email, a settings panel) replaced for a test by a small
// script early on PATH: it writes its arguments, one per line, to a log and exits with a chosen
// status. The facility under test still finds, starts and waits for a real process.

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class StubPrograms {
 public:
  StubPrograms() : _savedPath(qgetenv("PATH")) {
    qputenv("PATH", _dir.path().toLocal8Bit() + ':' + _savedPath);
  }
  ~StubPrograms() { qputenv("PATH", _savedPath); }

  void add(const QString &name, int exitCode = 0) {
    QFile script(_dir.filePath(name));
    script.open(QIODevice::WriteOnly);
    script.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '%1'\n"
                       "exit %2\n")
            .arg(log(name))
            .arg(exitCode)
            .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // The arguments of every call so far, in order.
  QStringList arguments(const QString &name) const {
    QFile f(log(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  // Leaves only the stubs on PATH: every other helper counts as not installed.
  void hideOtherPrograms() { qputenv("PATH", _dir.path().toLocal8Bit()); }

 private:
  QString log(const QString &name) const { return _dir.filePath(name + QStringLiteral(".log")); }

  QTemporaryDir _dir;
  QByteArray _savedPath;
};
