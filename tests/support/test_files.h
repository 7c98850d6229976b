#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testsupport {

// The whole file, or nothing when it cannot be read.
inline QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace testsupport
