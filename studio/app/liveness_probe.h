#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

namespace web {
class WebViewHandle;
}

// The main page's liveness probe: at every tick it has the page evaluate "1" under a time limit.
// An error, a time-out and a view that is gone are all failed probes; none counts while the page
// shows a script dialog, and a dialog's closing starts the count again. Only the third failure in
// a row reports the renderer lost, so a page busy for one probe's time (converting the user's
// pictures, say) is left alone. Ticks do not wait for each other.
class LivenessProbe : public QObject {
  Q_OBJECT
 public:
  using Duration = std::function<std::chrono::milliseconds()>;

  // `timeout` is read at every tick.
  LivenessProbe(Duration timeout, QObject *parent = nullptr);

  int failures = 0;
  bool dialogOpen = false;

  // The view to probe; its script dialogs pause the count.
  void watch(web::WebViewHandle *view);
  void start(std::chrono::milliseconds interval);
  void stop() { _timer.stop(); }

 signals:
  // Three failures in a row. `hung`: the last one was a time-out of a renderer that still runs.
  void rendererLost(bool hung);

 private:
  QCoro::Task<> tick();

  Duration _timeout;
  QPointer<web::WebViewHandle> _view;
  QTimer _timer;
};
