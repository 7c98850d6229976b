#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

// Raised by a picker that cannot open at all (for example no camera on this computer); what()
// is a sentence a screen can show after its own prefix.
class PickerFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FilePickOptions {
  QString title;
  bool multiple = false;
  // Name filters as the file dialog spells them ("Images (*.png *.jpg)"); empty: any file.
  QStringList nameFilters;
  // Where the dialog starts; empty: the dialog's own choice.
  QString startFolder;
};

// The system's file selection dialog over the application window.
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // The chosen absolute paths, or none when the person cancelled. Throws PickerFailed when no
  // dialog can be shown.
  virtual QCoro::Task<std::optional<QStringList>> pickFiles(FilePickOptions options) = 0;
};
