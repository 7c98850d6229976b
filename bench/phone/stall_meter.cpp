/*
 * A precise 1 ms timer measures, at each tick, how far past its due time it fired and how much
 * thread CPU time passed since the previous tick, keeping the worst of each until reset() restarts
 * both baselines.
 */
#include "stall_meter.h"

#include "bench_link.h"

#include <cstring>

StallMeter::StallMeter() {
  _timer.setTimerType(Qt::PreciseTimer);
  connect(&_timer, &QTimer::timeout, this, [this] {
    const qint64 now = _clock.nsecsElapsed();
    const double cpu = threadCpuMs();
    // Subtracting the 1 ms interval leaves only the lateness: ticks 3.5 ms apart count as 2.5 ms.
    worstNs = qMax(worstNs, now - _last - 1'000'000);
    worstCpuMs = qMax(worstCpuMs, cpu - _lastCpu);
    _last = now;
    _lastCpu = cpu;
  });
  _clock.start();
  reset();
  _timer.start(1);
}

void StallMeter::reset() {
  worstNs = 0;
  worstCpuMs = 0;
  _last = _clock.nsecsElapsed();
  _lastCpu = threadCpuMs();
}

QByteArray benchNoise(qint64 size, quint64 seed) {
  QByteArray b(size, Qt::Uninitialized);
  quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (qint64 i = 0; i + 8 <= size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(b.data() + i, &x, 8);
  }
  return b;
}
