#pragma once

#include "platform/share.h"

#include <QImage>
#include <QMimeData>

// Files handed to another program, by the clipboard or by a drag: their file URLs (and the list
// GNOME's file manager pastes from), and for one picture the picture itself. The picture is read
// only when the receiving program asks for it: most take the URLs, and decoding a large picture
// would hold the window.
class FileMimeData : public QMimeData {
  Q_OBJECT
 public:
  explicit FileMimeData(const QList<ShareFile> &files);
  // For files on disk, each of the type its name says.
  static FileMimeData *forPaths(const QStringList &paths);

  QStringList formats() const override;

 protected:
  QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

 private:
  QString _picture;  // the one picture's file, or empty
  mutable QImage _decoded;
};
