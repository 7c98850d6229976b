/*
 * Turns a left-button press on an item, followed by a drag past the platform's start distance,
 * into a dragStarted signal carrying that item's text.
 */
#include "studio/phone/received_list.h"

#include <QApplication>
#include <QMouseEvent>

void ReceivedList::mousePressEvent(QMouseEvent *event) {
  const QListWidgetItem *item = itemAt(event->position().toPoint());
  // Only a left press on an item arms a drag. Anything else clears it.
  _pressed = event->button() == Qt::LeftButton && item ? item->text() : QString();
  _pressedAt = event->position().toPoint();
  QListWidget::mousePressEvent(event);
}

void ReceivedList::mouseMoveEvent(QMouseEvent *event) {
  if (_pressed.isEmpty() || !(event->buttons() & Qt::LeftButton) ||
      (event->position().toPoint() - _pressedAt).manhattanLength() <
          QApplication::startDragDistance())
    return QListWidget::mouseMoveEvent(event);
  // Clearing _pressed means one press emits at most one drag.
  emit dragStarted(std::exchange(_pressed, QString()));
}
