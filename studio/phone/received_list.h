#pragma once

#include <QListWidget>
#include <QPoint>
#include <QString>

// The names of the files received from the phone. A press that moves away from a name drags that
// file out of the window (to a file manager, a mail or a chat window).
class ReceivedList : public QListWidget {
  Q_OBJECT
 public:
  using QListWidget::QListWidget;

 signals:
  // The received file of this name is dragged out.
  void dragStarted(const QString &name);

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

 private:
  QString _pressed;
  QPoint _pressedAt;
};
