/*
 * A QAbstractButton that Tab can focus and that shows a pointing cursor. It counts its whole rect
 * as the face, clicks on Return or Enter, and gives subclasses a focus ring to draw around their
 * face.
 */
#include "ui/painted_button.h"

#include <QKeyEvent>
#include <QPainter>

namespace {
const QColor kFocusRing(0xFF, 0xC1, 0x07);
}

PaintedButton::PaintedButton(QWidget *parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void PaintedButton::paintFocusRing(QPainter &painter, const QRectF &face, qreal radius) const {
  if (!hasFocus()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kFocusRing, 2));
  painter.setBrush(Qt::NoBrush);
  // The ring sits 4 px outside the face, and its radius grows by 4 so its corners stay concentric
  // with the face.
  painter.drawRoundedRect(face.adjusted(-4, -4, 4, 4), radius + 4, radius + 4);
  painter.restore();
}

bool PaintedButton::hitButton(const QPoint &pos) const { return rect().contains(pos); }

void PaintedButton::keyPressEvent(QKeyEvent *event) {
  // Auto-repeat is ignored, so holding Enter clicks only once.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}
