#include "ui/file_drag.h"

#include "platform/file_mime_data.h"

#include <QDrag>
#include <QImage>
#include <QPixmap>
#include <QWidget>

void startFileDrag(QWidget *source, const QStringList &files, const QImage &look) {
  if (files.isEmpty()) return;
  auto *drag = new QDrag(source);
  drag->setMimeData(FileMimeData::forPaths(files));
  if (!look.isNull()) {
    // Scaled before it becomes a pixmap, and coarsely: a large picture would hold the window.
    const QPixmap small =
        QPixmap::fromImage(look.scaled(96, 96, Qt::KeepAspectRatio, Qt::FastTransformation));
    drag->setPixmap(small);
    drag->setHotSpot(QPoint(small.width() / 2, small.height() / 2));
  }
  drag->exec(Qt::CopyAction);
}
