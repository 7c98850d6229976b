#pragma once

#include "platform/file_picker.h"

// The toolkit's file dialog (the desktop's own dialog where the platform theme provides one),
// window-modal over the application window.
class QtFilePicker final : public FilePicker {
 public:
  QCoro::Task<std::optional<QStringList>> pickFiles(FilePickOptions options) override;
};
