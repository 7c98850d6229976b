#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;

// A yes-or-no question in a rounded white dialog: a title (optionally behind a warning tile), a
// text, a grey "Cancel" and a red confirming button. Shown through a modal route; `ask` answers
// true only for the confirming button (Cancel, the barrier, Escape and a closed window answer
// false).
class ConfirmDialog : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QString text;
    QString confirmLabel;
    bool warningIcon = false;        // a warning tile in front of the title
    bool barrierDismissible = true;  // a tap beside the dialog answers no
  };

  static QCoro::Task<bool> ask(QWidget *context, Options options);

  explicit ConfirmDialog(const Options &options, QWidget *parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void _answer(bool yes);
};
