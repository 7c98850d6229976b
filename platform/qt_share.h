#pragma once

#include "platform/share.h"

class FolderOpener;

// The share sheet of this program (Linux desktops have no common one): copy, open, show in
// folder, e-mail. Files that do not exist are left out; nothing left to share is unavailable.
class QtShare final : public Share {
 public:
  explicit QtShare(FolderOpener &folders);
  QCoro::Task<ShareResult> share(ShareRequest request) override;

 private:
  FolderOpener &_folders;
};
