#pragma once

#include "studio/config/studio_diagnostics.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

// Watches the UI thread while the product runs. A precise tick that arrives more than
// `reportAbove` late means the thread was away that long; the watch writes one diagnostics line,
// "ui stall N ms (what was in progress)", naming the screen and the actions of UiActivity. The
// tick does next to nothing, so the watch costs nothing measurable while nothing stalls.
struct UiStallTiming {
  std::chrono::milliseconds tick{16};
  std::chrono::milliseconds reportAbove{50};
};

class UiStallWatch : public QObject {
  Q_OBJECT
 public:
  using Timing = UiStallTiming;

  // Writes into `diagnostics`' log; does nothing when diagnostics are off.
  explicit UiStallWatch(StudioDiagnostics &diagnostics, Timing timing = {},
                        QObject *parent = nullptr);

 signals:
  void stalled(qint64 ms, const QString &activity);

 private:
  void onTick();

  StudioDiagnostics &_diagnostics;
  QTimer _timer;
  QElapsedTimer _clock;
  StallWatcher _watcher;
};
