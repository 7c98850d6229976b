#include "platform/after_first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {

// Waits for the window's Show (its native window exists from then on), then for the native
// window's first Expose: painting the first frame is that event's own work, so what is queued
// from it runs after the frame is out.
class FirstFrameWatch : public QObject {
 public:
  FirstFrameWatch(QWidget *window, QObject *context, std::function<void()> job)
      : QObject(context), _window(window), _job(std::move(job)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == _window && event->type() == QEvent::Show && _window->windowHandle())
      _window->windowHandle()->installEventFilter(this);
    if (_window && watched == _window->windowHandle() && event->type() == QEvent::Expose) {
      _window->removeEventFilter(this);
      watched->removeEventFilter(this);
      QTimer::singleShot(0, parent(), _job);
      deleteLater();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QWidget> _window;
  std::function<void()> _job;
};

}  // namespace

void runAfterFirstFrame(QWidget *window, QObject *context, std::function<void()> job) {
  if (!window || window->isVisible()) {
    QTimer::singleShot(0, context, std::move(job));
    return;
  }
  new FirstFrameWatch(window, context, std::move(job));
}
