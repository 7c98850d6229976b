#pragma once

#include "ui/modal_layer.h"

#include <QString>

class QPushButton;

// One studio dialog drawn inside the window: a dimming barrier over everything and a dark card in
// the middle. A confirmation closes with false on a click outside the card, Escape or the back
// request; an alert only through its button. As a modal layer it holds Escape and back while open,
// so neither reaches the screen or the studio beneath it.
class StudioDialogOverlay : public ModalLayer {
  Q_OBJECT
 public:
  struct Content {
    QString title;
    QString message;
    QString ok;
    QString cancel;  // empty: an alert with one button
    bool selectableMessage = false;
  };

  StudioDialogOverlay(const Content &content, QWidget *window);
  ~StudioDialogOverlay() override;

  QPushButton *okButton() const { return _ok; }
  QPushButton *cancelButton() const { return _cancel; }
  QWidget *card() const { return _card; }
  bool dismissible() const { return _cancel != nullptr; }

  bool isDismissible() const override { return dismissible(); }
  void dismiss() override { finish(false); }
  bool isClosing() const override { return _done; }
  void withdraw() override { finish(false); }

  // Closes the dialog with an answer (once).
  void finish(bool answer);

 signals:
  void finished(bool answer);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void place();

  QWidget *_card = nullptr;
  QPushButton *_ok = nullptr;
  QPushButton *_cancel = nullptr;
  bool _done = false;
};
