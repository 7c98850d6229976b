#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

// A tooltip that shows once the pointer has rested on a widget for `delayMs`, in place of the
// toolkit's own tooltip (whose delay is the platform's). Leaving or pressing hides it.
class RestingTooltip : public QObject {
  Q_OBJECT
 public:
  RestingTooltip(QWidget *widget, const QString &text, int delayMs = 500);

  QString text() const { return _text; }
  void setText(const QString &text) { _text = text; }
  int delayMs() const { return _timer.interval(); }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QWidget *_widget;
  QString _text;
  QTimer _timer;
};
