#pragma once

#include "platform/gallery_saver.h"

// Albums are folders in the user's Pictures folder (XDG_PICTURES_DIR), the place desktop photo
// programs list.
class QtGallerySaver final : public GallerySaver {
 public:
  QCoro::Task<GallerySaveResult> saveImage(QString imagePath, QString album) override;

  // The album folder for `album`, or an empty text when the name is not one plain folder name.
  static QString albumFolder(const QString &album);
};
