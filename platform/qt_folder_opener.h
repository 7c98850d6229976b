#pragma once

#include "platform/folder_opener.h"

// The file manager through the desktop's file-manager service (org.freedesktop.FileManager1 on
// the session bus, which can select a file), else xdg-open on the folder.
class QtFolderOpener final : public FolderOpener {
 public:
  QCoro::Task<bool> openFolder(QString folder) override;
  QCoro::Task<bool> revealFile(QString file) override;

 private:
  static QCoro::Task<bool> callFileManager(const QString &method, const QString &path);
  static QCoro::Task<bool> openWithDesktop(const QString &folder);
};
