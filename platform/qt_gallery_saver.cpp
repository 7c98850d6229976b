#include "platform/qt_gallery_saver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// "photo.png", "photo (2).png", "photo (3).png", ...
QString candidateName(const QFileInfo &source, int n) {
  if (n == 1) return source.fileName();
  const QString suffix = source.completeSuffix();
  const QString base = source.completeBaseName();
  const QString numbered = base + QStringLiteral(" (%1)").arg(n);
  return suffix.isEmpty() ? numbered : numbered + u'.' + suffix;
}

}  // namespace

QString QtGallerySaver::albumFolder(const QString &album) {
  const QString name = album.trimmed();
  if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
      name.contains(u'\\'))
    return {};
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::home().filePath(QStringLiteral("Pictures"));
  return QDir(pictures).filePath(name);
}

QCoro::Task<GallerySaveResult> QtGallerySaver::saveImage(QString imagePath, QString album) {
  const QString folder = albumFolder(album);
  if (folder.isEmpty()) co_return GallerySaveResult{{}, QStringLiteral("not an album name")};
  const QFileInfo source(imagePath);
  if (!source.isFile()) co_return GallerySaveResult{{}, QStringLiteral("no such file")};
  QImageReader reader(imagePath);
  if (!reader.canRead()) co_return GallerySaveResult{{}, QStringLiteral("not a picture")};
  if (!QDir().mkpath(folder))
    co_return GallerySaveResult{{}, QStringLiteral("cannot create the album folder")};

  // Copied whole into a hidden sibling first, so the gallery never lists half a picture.
  QTemporaryFile part(QDir(folder).filePath(QStringLiteral(".vexal-XXXXXX.part")));
  QFile in(imagePath);
  if (!part.open() || !in.open(QIODevice::ReadOnly))
    co_return GallerySaveResult{{}, QStringLiteral("cannot copy the picture")};
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 20);
    if (chunk.isEmpty() || part.write(chunk) != chunk.size())
      co_return GallerySaveResult{{}, QStringLiteral("cannot copy the picture")};
  }
  if (!part.flush()) co_return GallerySaveResult{{}, QStringLiteral("cannot copy the picture")};
  part.close();
  // A temporary file is private to its owner; a picture in the gallery is an ordinary file.
  part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther);

  // QFile::rename refuses an existing target (on Linux without a window for a race), so a picture
  // already in the album is never replaced: the copy takes the next free name.
  for (int n = 1; n < 10000; ++n) {
    const QString target = QDir(folder).filePath(candidateName(source, n));
    if (QFileInfo::exists(target)) continue;
    if (part.rename(target)) {
      part.setAutoRemove(false);
      co_return GallerySaveResult{target, {}};
    }
  }
  co_return GallerySaveResult{{}, QStringLiteral("no free name in the album")};
}
