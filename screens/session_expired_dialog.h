#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// What the home screen shows when the service ends the session: a shield, "Session Expired", the
// service's message and one "OK" that closes the dialog's route with the answer true.
class SessionExpiredDialog : public QWidget {
  Q_OBJECT
 public:
  // Shown when the service gave no message of its own.
  static QString defaultMessage();

  explicit SessionExpiredDialog(const QString &message, QWidget *parent = nullptr);

  QString message() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QLabel *_message = nullptr;
};
