#pragma once

#include <QWidget>

// A layer that covers the whole window and owns the keyboard's Escape and the back request while it
// is open: the toolkit's modal routes and the studio's own dialogs are both modal layers. Whoever
// handles Escape or back (the screen stack, the studio shell) asks `topmost` first, so only the
// layer on top answers and nothing beneath it acts.
class ModalLayer : public QWidget {
  Q_OBJECT
 public:
  // The open layer on top of `window` (the last raised one), if any; a layer that is closing no
  // longer counts.
  static ModalLayer *topmost(const QWidget *window);

  // Whether Escape and the back request close the layer; one that insists on an answer keeps them.
  virtual bool isDismissible() const = 0;
  // Closes the layer as Escape or the back request would (a dismissible layer only).
  virtual void dismiss() = 0;
  virtual bool isClosing() const = 0;
  // Closes the layer without an answer, even one that insists on an answer: what it was opened for
  // is going away (the user was signed out).
  virtual void withdraw() = 0;

  // Withdraws every open layer over `window`, the topmost first.
  static void withdrawAll(const QWidget *window);

 protected:
  explicit ModalLayer(QWidget *window);
};
