#pragma once

#include <QByteArray>
#include <QString>

// A file offered to the phone: held in memory for the life of the send-to-phone dialog.
struct SharedFile {
  QString name;      // shown to the user and offered to the phone
  QString mime;
  QByteArray bytes;  // the whole content
  QString id;        // first 16 lower-case hex characters of the SHA-1 of the bytes
  bool selected = true;

  bool isImage() const { return mime.startsWith(QLatin1String("image/")); }
};
