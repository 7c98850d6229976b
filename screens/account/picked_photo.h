#pragma once

#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

// A profile photo the user picked, made ready off the UI thread: read (never a file larger than
// the cap), turned upright, scaled down and encoded again. What is uploaded is that new file: no
// camera or location data travels with it, and its type is what its content is.
struct PickedPhoto {
  static constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;
  static constexpr int kMaxSide = 1024;

  QImage picture;  // as shown and as uploaded
  QString file;    // the new file, in `folder`
  QString error;   // why the photo cannot be used; empty when it can

  // Reads `path` and writes the upload into `folder` (which the caller keeps private).
  static QCoro::Task<PickedPhoto> prepare(QString path, QString folder);
};
