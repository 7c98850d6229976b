#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Worst lateness of a 1 ms timer on the calling thread since the last reset. Next to the
// wall-clock lateness it keeps the most CPU time the thread spent between two ticks: on a loaded
// machine the scheduler also makes the timer late, and only the CPU figure is work that held the
// UI thread.
class StallMeter : public QObject {
 public:
  StallMeter();
  void reset();
  double worstMs() const { return worstNs / 1e6; }
  qint64 worstNs = 0;
  double worstCpuMs = 0;

 private:
  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _last = 0;
  double _lastCpu = 0;
};

// `size` bytes of fast pseudo-random noise from `seed` (nothing compresses it).
QByteArray benchNoise(qint64 size, quint64 seed);
