#include "screens/account/picked_photo.h"

#include "platform/work_pool.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

PickedPhoto prepareNow(const QString &path, const QString &folder) {
  PickedPhoto photo;
  const QFileInfo info(path);
  if (!info.isFile()) {
    photo.error = QStringLiteral("the file is gone");
    return photo;
  }
  if (info.size() > PickedPhoto::kMaxFileBytes) {
    photo.error =
        QStringLiteral("the photo is larger than %1 MB").arg(PickedPhoto::kMaxFileBytes >> 20);
    return photo;
  }
  QImageReader reader(path);
  // The type comes from the content, whatever the name says.
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) > PickedPhoto::kMaxSide)
    reader.setScaledSize(
        size.scaled(PickedPhoto::kMaxSide, PickedPhoto::kMaxSide, Qt::KeepAspectRatio));
  const QImage read = reader.read();
  if (read.isNull()) {
    photo.error = QStringLiteral("it is not a picture (%1)").arg(reader.errorString());
    return photo;
  }
  // A picture with see-through parts keeps them as PNG; any other becomes a JPEG.
  const bool alpha = read.hasAlphaChannel();
  // Only the pixels go on: the reader keeps the file's comments and descriptions as texts of the
  // image, and the writer would write them out again. Taken from a 32-bit form, so a picture with
  // a palette keeps its colours.
  const QImage flat = read.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QImage picture =
      QImage(flat.constBits(), flat.width(), flat.height(), flat.bytesPerLine(), flat.format())
          .copy();
  const QString name =
      alpha ? QStringLiteral("profile-photo.png") : QStringLiteral("profile-photo.jpg");
  QSaveFile out(QDir(folder).filePath(name));
  QImageWriter writer(&out, alpha ? "png" : "jpeg");
  if (!alpha) writer.setQuality(90);
  if (!out.open(QIODevice::WriteOnly) || !writer.write(picture) || !out.commit()) {
    photo.error = QStringLiteral("it could not be prepared for upload");
    return photo;
  }
  photo.picture = std::move(picture);
  photo.file = out.fileName();
  return photo;
}

}  // namespace

QCoro::Task<PickedPhoto> PickedPhoto::prepare(QString path, QString folder) {
  // The worker gets its own copies; the future is awaited as a named value (GCC 12 mishandles a
  // temporary that holds moved coroutine parameters inside a co_return expression).
  QFuture<PickedPhoto> work = QtConcurrent::run(workPool(), prepareNow, path, folder);
  PickedPhoto photo = co_await work;
  co_return photo;
}
