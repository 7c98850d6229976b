#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Taking one photo with a camera of this computer.
class CameraCapture {
 public:
  virtual ~CameraCapture() = default;
  virtual bool available() const = 0;
  // The path of the photo taken (a PNG in the temporary folder), or none when cancelled.
  virtual QCoro::Task<std::optional<QString>> capture() = 0;
};
