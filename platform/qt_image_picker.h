#pragma once

#include "platform/camera_capture.h"
#include "platform/file_picker.h"
#include "platform/image_picker.h"

#include <memory>

// Gallery: a file dialog for pictures that starts in the Pictures folder. Camera: a photo taken
// with the computer's camera; without one the picker fails with `noCameraText`.
class QtImagePicker final : public ImagePicker {
 public:
  QtImagePicker(FilePicker &files, std::unique_ptr<CameraCapture> camera);
  QCoro::Task<std::optional<QString>> pickImage(ImageSource source) override;

  static const char *const noCameraText;
  static const char *const notAPictureText;

 private:
  FilePicker &_files;
  std::unique_ptr<CameraCapture> _camera;
};
