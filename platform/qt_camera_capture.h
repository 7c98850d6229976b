#pragma once

#include "platform/camera_capture.h"

// The computer's default camera through Qt Multimedia: a small window with the live picture and
// a "Take photo" button; the photo is written as a PNG into the temporary folder.
class QtCameraCapture final : public CameraCapture {
 public:
  bool available() const override;
  QCoro::Task<std::optional<QString>> capture() override;
};
