/*
 * Saves `count` gradient JPEGs (quality 85) into `folder`, created first, repainting one reused
 * image for each file.
 */
#include "bench_pictures.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

void writeGradientPictures(const QString &folder, int count, const QString &prefix, int side) {
  QDir().mkpath(folder);
  QImage image(side, side, QImage::Format_RGB32);
  for (int i = 0; i < count; ++i) {
    QPainter p(&image);
    QLinearGradient g(0, 0, side, side);
    // Hues follow the index: picture 3 runs from hue 3 to hue 21.
    g.setColorAt(0, QColor::fromHsv(i % 360, 120, 230));
    g.setColorAt(1, QColor::fromHsv((i * 7) % 360, 200, 90));
    p.fillRect(image.rect(), g);
    p.end();
    image.save(folder + QStringLiteral("/%1%2.jpg").arg(prefix).arg(i), "JPG", 85);
  }
}
