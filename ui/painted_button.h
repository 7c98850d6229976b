#pragma once

#include <QAbstractButton>

class QPainter;
class QRectF;

// A button that paints itself: it takes focus from Tab, answers Space and Enter like a push
// button, counts its whole area as the face and reads out as a button with its accessible name.
// Subclasses paint their face and call paintFocusRing() so a keyboard user sees where focus is.
class PaintedButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit PaintedButton(QWidget *parent = nullptr);

 protected:
  // An amber ring around `face` while the button has focus.
  void paintFocusRing(QPainter &painter, const QRectF &face, qreal radius) const;

  bool hitButton(const QPoint &pos) const override;
  void keyPressEvent(QKeyEvent *event) override;
};
