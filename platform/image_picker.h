#pragma once

#include "platform/file_picker.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

enum class ImageSource { camera, gallery };

// Picks one picture: from the computer's camera, or from the user's picture files.
class ImagePicker {
 public:
  virtual ~ImagePicker() = default;
  // The path of the picked picture, or none when the person cancelled. Throws PickerFailed when
  // the source is not there (no camera) or the chosen file is not a picture.
  virtual QCoro::Task<std::optional<QString>> pickImage(ImageSource source) = 0;
};
