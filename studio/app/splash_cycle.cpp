/*
 * Runs numbered splash cycles: open starts a cycle with a single-shot watchdog, while close and
 * halt stop the watchdog; each method sets its fields first and then signals only what changed.
 */
#include "studio/app/splash_cycle.h"

SplashCycle::SplashCycle(QObject *parent) : QObject(parent) {
  _watchdog.setSingleShot(true);
  connect(&_watchdog, &QTimer::timeout, this, [this] {
    // Drops a timeout that belongs to an older generation, or one that arrives while the splash is
    // hidden.
    if (_watchdogGeneration == generation && visible) emit stuck();
  });
}

void SplashCycle::open(std::chrono::milliseconds watchdog) {
  const bool hadStatus = status.has_value();
  const bool wasVisible = visible;
  status.reset();
  visible = true;
  ++generation;
  _watchdogGeneration = generation;
  _watchdog.start(watchdog);
  if (!wasVisible) emit visibleChanged(true);
  if (hadStatus) emit statusChanged();
  emit generationChanged(generation);
}

bool SplashCycle::close() {
  _watchdog.stop();
  if (!visible) return false;
  visible = false;
  emit visibleChanged(false);
  return true;
}

void SplashCycle::halt(const QString &text) {
  _watchdog.stop();
  const bool wasVisible = visible;
  // An empty optional differs from every text, so the first halt after open always signals a
  // status change.
  const bool changed = status != text;
  visible = true;
  status = text;
  if (!wasVisible) emit visibleChanged(true);
  if (changed) emit statusChanged();
}
