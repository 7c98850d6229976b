/*
 * Shows a widget's text as a tooltip once the pointer rests: the filter swallows the widget's own
 * ToolTip events, each enter or hover move restarts a single-shot timer, and leaving, pressing or
 * hiding stops it.
 */
#include "ui/resting_tooltip.h"

#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

RestingTooltip::RestingTooltip(QWidget *widget, const QString &text, int delayMs)
    : QObject(widget), _widget(widget), _text(text) {
  _timer.setSingleShot(true);
  _timer.setTimerType(Qt::PreciseTimer);
  _timer.setInterval(delayMs);
  connect(&_timer, &QTimer::timeout, this, [this] {
    // Checked again at timeout, since the pointer may have left by then.
    if (_widget->underMouse() && !_text.isEmpty())
      QToolTip::showText(QCursor::pos(), _text, _widget);
  });
  // WA_Hover makes the widget receive HoverMove, so each movement restarts the wait.
  widget->setAttribute(Qt::WA_Hover);
  widget->installEventFilter(this);
}

bool RestingTooltip::eventFilter(QObject *watched, QEvent *event) {
  if (watched != _widget) return false;
  switch (event->type()) {
    case QEvent::ToolTip:
      return true;  // the toolkit's own tip, on the platform's delay: ours shows instead
    case QEvent::Enter:
    case QEvent::HoverMove:
      // The tip waits for the pointer to rest.
      if (!QToolTip::isVisible()) _timer.start();
      break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
      _timer.stop();
      if (QToolTip::isVisible()) QToolTip::hideText();
      break;
    default:
      break;
  }
  return false;
}
