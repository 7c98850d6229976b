// stall_watch_cost: what the UI stall watch costs while nothing stalls. An idle UI thread runs its
// event loop for 5 s without the watch (the reference) and 5 s with it; printed: the CPU time the
// process used in each, and the stalls the watch saw (none expected).
#include "bench_home.h"
#include "studio/config/studio_diagnostics.h"
#include "studio/config/ui_stall_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU milliseconds the process uses while its event loop idles for `ms`.
double idleCpuMs(int ms) {
  const double before = processCpuMs();
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return processCpuMs() - before;
}

}  // namespace

int main(int argc, char **argv) {
  const BenchHome home;
  QApplication app(argc, argv);
  StudioDiagnostics diagnostics(home.path() + QStringLiteral("/diag"), nullptr);
  idleCpuMs(500);  // settle
  const double without = idleCpuMs(5000);
  int stalls = 0;
  double with = 0;
  {
    UiStallWatch watch(diagnostics);
    QObject::connect(&watch, &UiStallWatch::stalled, &watch, [&stalls] { ++stalls; });
    with = idleCpuMs(5000);
  }
  std::printf("stall_watch_cost: idle 5 s without the watch %.1f ms of CPU (reference), with it "
              "%.1f ms (%.3f %% of one core); stalls seen %d\n",
              without, with, (with - without) / 50.0, stalls);
  return 0;
}
