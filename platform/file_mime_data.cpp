/*
 * Builds clipboard and drag data for files. The constructor sets the file URLs and the GNOME
 * copied-files list, and it remembers a lone image. For that image, formats adds two picture
 * formats, and retrieveData decodes the file on first request and keeps the result in a mutable
 * member.
 */
#include "platform/file_mime_data.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {

const QString kQtImage = QStringLiteral("application/x-qt-image");
const QString kPng = QStringLiteral("image/png");

}  // namespace

FileMimeData::FileMimeData(const QList<ShareFile> &files) {
  QList<QUrl> urls;
  // The GNOME list is "copy" followed by one encoded URL per line.
  QByteArray gnomeCopy = "copy";
  for (const ShareFile &f : files) {
    const QUrl url = QUrl::fromLocalFile(QFileInfo(f.path).absoluteFilePath());
    urls.append(url);
    gnomeCopy += '\n' + url.toEncoded();
  }
  setUrls(urls);
  setData(QStringLiteral("x-special/gnome-copied-files"), gnomeCopy);
  if (files.size() == 1 && files.first().mimeType.startsWith(u"image/"))
    _picture = files.first().path;
}

FileMimeData *FileMimeData::forPaths(const QStringList &paths) {
  const QMimeDatabase types;
  QList<ShareFile> files;
  for (const QString &path : paths)
    files.append({path, types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name()});
  return new FileMimeData(files);
}

QStringList FileMimeData::formats() const {
  QStringList all = QMimeData::formats();
  if (!_picture.isEmpty()) all << kQtImage << kPng;
  return all;
}

QVariant FileMimeData::retrieveData(const QString &mimeType, QMetaType type) const {
  if (_picture.isEmpty() || (mimeType != kQtImage && mimeType != kPng))
    return QMimeData::retrieveData(mimeType, type);
  if (_decoded.isNull()) _decoded = QImage(_picture);
  // An unreadable file gives an empty variant, and it is read again on the next request because
  // _decoded stays null.
  if (_decoded.isNull()) return {};
  if (mimeType == kQtImage) return _decoded;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  _decoded.save(&buffer, "PNG");
  return png;
}
