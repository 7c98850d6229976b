#pragma once

#include "ui/screen.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class FlatActionButton;
class QLabel;
class QLineEdit;

// Deleting the service account for good: a danger card, the word DELETE to type, a final dialog,
// and then the service's verdict. On success it shows the service's word and announces the end of
// the account.
class DeleteAccountScreen : public Screen {
  Q_OBJECT
 public:
  explicit DeleteAccountScreen(QWidget *parent = nullptr);

  bool isDeleting() const { return _deleting; }
  std::optional<QString> errorMessage() const { return _errorMessage; }
  // The confirmation check's message, empty when the typed text passes. The text is not trimmed.
  static QString confirmationError(const QString &typed);

  int noticeBottomInset() const override;

  QCoro::Task<> _handleDeleteAccount();

 signals:
  // The service deleted the account and the stored session is gone.
  void accountDeleted();

 private:
  void _setDeleting(bool deleting);
  void _setError(const std::optional<QString> &message);
  void _showFieldError(const QString &error);

  bool _deleting = false;
  std::optional<QString> _errorMessage;
  QLineEdit *_confirmation = nullptr;
  QLabel *_fieldError = nullptr;
  QWidget *_errorBox = nullptr;
  QLabel *_errorText = nullptr;
  FlatActionButton *_deleteButton = nullptr;
  FlatActionButton *_cancelButton = nullptr;
  QWidget *_bottomNav = nullptr;
};
