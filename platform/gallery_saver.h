#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// What the gallery saver did: the path of the new picture, or the reason it saved nothing.
struct GallerySaveResult {
  QString savedPath;
  QString error;
  bool ok() const { return !savedPath.isEmpty(); }
};

// Saves pictures into a named album of the user's photo gallery. On a desktop an album is a
// folder of that name in the user's Pictures folder. An existing picture is never overwritten:
// the copy gets the next free name ("photo (2).png"). Never throws.
class GallerySaver {
 public:
  virtual ~GallerySaver() = default;
  // Copies the image file `imagePath` into `album` (one folder name, e.g. "Vexal").
  virtual QCoro::Task<GallerySaveResult> saveImage(QString imagePath, QString album) = 0;
};
