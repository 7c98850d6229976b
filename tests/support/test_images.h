#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace testsupport {

// A real picture file of one colour in `format` ("PNG", "JPEG"), for uploads and pages that must
// decode what they get.
inline QByteArray imageBytes(const char *format, int size = 64,
                             QColor color = QColor(30, 90, 200)) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

inline QByteArray pngBytes(int size = 64, QColor color = QColor(30, 90, 200)) {
  return imageBytes("PNG", size, color);
}

}  // namespace testsupport
