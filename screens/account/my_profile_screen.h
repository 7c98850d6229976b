#pragma once

#include "ui/screen.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QStackedWidget;

// The user's profile: first and last name to edit, e-mail and mobile number read-only, and the
// photo (picked from the camera or the picture files, or removed). Nothing reaches the service
// until "Save changes"; a saved profile updates the shared profile state and closes the screen.
class MyProfileScreen : public Screen {
  Q_OBJECT
 public:
  enum class AvatarShows { pickedFile, letter, networkPhoto };

  explicit MyProfileScreen(QWidget *parent = nullptr);

  bool isLoading() const { return _loading; }
  bool isSaving() const { return _saving; }
  // The picked photo, made ready for upload (see PickedPhoto).
  std::optional<QString> pickedFile() const { return _pickedFile; }
  bool removePhoto() const { return _removePhoto; }
  std::optional<QString> photoUrl() const { return _photoUrl; }
  AvatarShows avatarShows() const;
  // The letter of the letter avatar: the trimmed first name's first character, or "U".
  QString avatarLetter() const;
  // The first-name check's message, empty when the field passes.
  QString firstNameError() const;

  QCoro::Task<> _loadProfile();
  QCoro::Task<> _pickPhoto();
  QCoro::Task<> _save();

 private:
  QWidget *_buildForm();
  void _snack(const QString &text, bool isError);
  void _showFieldError(const QString &error);
  QCoro::Task<> _loadNetworkPhoto(QString url);

  bool _loading = true;
  bool _saving = false;
  std::optional<QString> _email;
  std::optional<QString> _mobile;
  std::optional<QString> _photoUrl;
  std::optional<QString> _pickedFile;
  bool _removePhoto = false;
  QImage _pickedImage;
  // Where the picked photo is prepared for upload: the user's alone, gone with the screen.
  std::unique_ptr<QTemporaryDir> _photoFolder;
  int _photoChoice = 0;  // counts the photo choices, so a stale preparation is dropped
  QImage _networkPhoto;

  QStackedWidget *_pages = nullptr;
  QLineEdit *_firstName = nullptr;
  QLineEdit *_lastName = nullptr;
  QLabel *_firstNameError = nullptr;
  QLabel *_emailValue = nullptr;
  QLabel *_mobileValue = nullptr;
  QWidget *_avatar = nullptr;
  QWidget *_saveButton = nullptr;
};
