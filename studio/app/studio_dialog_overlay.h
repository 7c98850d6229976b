#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

// One studio dialog drawn inside the window: a dimming barrier over everything and a dark card in
// the middle. A confirmation closes with false on a click outside the card or Escape; an alert only
// through its button.
class StudioDialogOverlay : public QWidget {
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
