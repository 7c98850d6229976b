/*
 * Picks one picture, either from the camera or through the shared file picker. The camera path
 * throws noCameraText when there is no camera object or no device. The file path opens a
 * picture-filtered dialog in the Pictures folder and throws notAPictureText when the chosen file
 * cannot be read as an image.
 */
#include "platform/qt_image_picker.h"

#include <QImageReader>
#include <QStandardPaths>

const char *const QtImagePicker::noCameraText = "No camera was found on this computer.";
const char *const QtImagePicker::notAPictureText = "The chosen file is not a picture.";

QtImagePicker::QtImagePicker(FilePicker &files, std::unique_ptr<CameraCapture> camera)
    : _files(files), _camera(std::move(camera)) {}

QCoro::Task<std::optional<QString>> QtImagePicker::pickImage(ImageSource source) {
  if (source == ImageSource::camera) {
    if (!_camera || !_camera->available()) throw PickerFailed(noCameraText);
    co_return co_await _camera->capture();
  }
  FilePickOptions options;
  options.title = QStringLiteral("Choose a photo");
  options.nameFilters = {QStringLiteral("Pictures (*.png *.jpg *.jpeg *.webp *.gif *.bmp)")};
  options.startFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  const std::optional<QStringList> picked = co_await _files.pickFiles(options);
  if (!picked || picked->isEmpty()) co_return std::nullopt;
  // The dialog's filter is only a view: a typed name can still be any file.
  if (!QImageReader(picked->first()).canRead()) throw PickerFailed(notAPictureText);
  // Only the first name is used, even if several came back.
  co_return picked->first();
}
