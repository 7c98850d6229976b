/*
 * A repeating timer calls tick, which has the watched view evaluate "1" under the current timeout.
 * A success resets failures; the third failure in a row resets the count and emits rendererLost.
 */
#include "studio/app/liveness_probe.h"

#include "platform/web/web_view_handle.h"

LivenessProbe::LivenessProbe(Duration timeout, QObject *parent)
    : QObject(parent), _timeout(std::move(timeout)) {
  connect(&_timer, &QTimer::timeout, this, [this] { tick(); });
}

void LivenessProbe::watch(web::WebViewHandle *view) {
  // Drops only this probe's connections to the previous view.
  if (_view) disconnect(_view, nullptr, this, nullptr);
  _view = view;
  // The engine reports script dialogs itself.
  connect(view, &web::WebViewHandle::scriptDialogOpening, this, [this] { dialogOpen = true; });
  connect(view, &web::WebViewHandle::scriptDialogClosed, this, [this] {
    dialogOpen = false;
    failures = 0;
  });
}

void LivenessProbe::start(std::chrono::milliseconds interval) {
  _timer.stop();
  _timer.start(interval);
}

QCoro::Task<> LivenessProbe::tick() {
  if (!_view || dialogOpen) co_return;
  QPointer<LivenessProbe> self(this);
  const web::ScriptResult result = co_await _view->evaluate(QStringLiteral("1"), _timeout());
  if (!self) co_return;
  if (result.ok) {
    failures = 0;
    co_return;
  }
  // A dialog that opened while the evaluation waited keeps this failure from counting.
  if (dialogOpen) co_return;
  if (++failures < 3) co_return;
  failures = 0;
  // A view that is gone, or an error that is not a time-out, reports false.
  emit rendererLost(result.timedOut && _view && _view->isAlive());
}
