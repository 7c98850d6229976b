#include "studio/app/splash_cycle.h"

SplashCycle::SplashCycle(QObject *parent) : QObject(parent) {
  _watchdog.setSingleShot(true);
  connect(&_watchdog, &QTimer::timeout, this, [this] {
    if (_watchdogGeneration == generation && visible) emit stuck();
  });
}

void SplashCycle::open(std::chrono::milliseconds watchdog) {
  status.reset();
  visible = true;
  ++generation;
  _watchdogGeneration = generation;
  _watchdog.start(watchdog);
}

bool SplashCycle::close() {
  _watchdog.stop();
  if (!visible) return false;
  visible = false;
  return true;
}

void SplashCycle::halt(const QString &text) {
  _watchdog.stop();
  visible = true;
  status = text;
}
