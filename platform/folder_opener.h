#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Shows folders and files in the desktop's file manager.
class FolderOpener {
 public:
  virtual ~FolderOpener() = default;
  // Opens the file manager at an existing folder; false when the folder is missing or the desktop
  // has no file manager. Never throws.
  virtual QCoro::Task<bool> openFolder(QString folder) = 0;
  // Opens the file manager at the folder of an existing file, with the file selected where the
  // file manager offers that (otherwise just at the folder). Never throws.
  virtual QCoro::Task<bool> revealFile(QString file) = 0;
};
