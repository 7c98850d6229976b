/*
 * Runs a precise timer and feeds each tick's elapsed time to a StallWatcher; a reported stall is
 * logged with UiActivity's description and emitted.
 */
#include "studio/config/ui_stall_watch.h"

#include "platform/ui_activity.h"

UiStallWatch::UiStallWatch(StudioDiagnostics &diagnostics, Timing timing, QObject *parent)
    : QObject(parent),
      _diagnostics(diagnostics),
      _watcher(0, StallWatcher::Limits{.periodMs = timing.tick.count(),
                                       .reportAboveMs = timing.reportAbove.count()}) {
  // With diagnostics off the timer never starts, so no tick or signal ever happens.
  if (!diagnostics.enabled()) return;
  _clock.start();
  // A precise timer keeps its own timing jitter below the stall limit.
  _timer.setTimerType(Qt::PreciseTimer);
  connect(&_timer, &QTimer::timeout, this, &UiStallWatch::onTick);
  _timer.start(timing.tick);
}

void UiStallWatch::onTick() {
  const std::optional<qint64> stall = _watcher.tick(_clock.elapsed());
  if (!stall) return;
  const QString activity = UiActivity::describe();
  _diagnostics.log(QStringLiteral("ui stall %1 ms (%2)").arg(*stall).arg(activity));
  emit stalled(*stall, activity);
}
