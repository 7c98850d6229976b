#include "platform/memory_policy.h"

#include "platform/work_pool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib>  // tells which C library this is
#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

void trimHeaps() {
#if defined(__GLIBC__)
  // Also the free pages inside the heaps, not only their tops.
  malloc_trim(0);
#endif
}

// Gathers the requests on the application's thread and runs one walk once they stop coming.
class FreedMemoryReturn : public QObject {
 public:
  explicit FreedMemoryReturn(QObject *app) : QObject(app) {
    _quiet.setSingleShot(true);
    _quiet.setTimerType(Qt::PreciseTimer);  // a coarse one may end the quiet spell early
    _quiet.setInterval(kFreedMemoryQuietMs);
    connect(&_quiet, &QTimer::timeout, this, &FreedMemoryReturn::_walk);
  }
  ~FreedMemoryReturn() override {
    for (const auto &waiting : _waiting) waiting->finish();
  }

  static FreedMemoryReturn &onAppThread() {
    static QPointer<FreedMemoryReturn> instance;
    if (!instance) instance = new FreedMemoryReturn(QCoreApplication::instance());
    return *instance;
  }
  void add(std::shared_ptr<QPromise<void>> waiting) {
    _waiting.push_back(std::move(waiting));
    _quiet.start();
  }

 private:
  void _walk() {
    workPool()->start([waiting = std::exchange(_waiting, {})] {
      trimHeaps();
      for (const auto &w : waiting) w->finish();
    });
  }

  QTimer _quiet;
  std::vector<std::shared_ptr<QPromise<void>>> _waiting;
};

}  // namespace

QFuture<void> giveFreedMemoryBackSoon() {
  auto given = std::make_shared<QPromise<void>>();
  given->start();
  QFuture<void> future = given->future();
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) {
    trimHeaps();
    given->finish();
    return future;
  }
  QMetaObject::invokeMethod(
      app, [given] { FreedMemoryReturn::onAppThread().add(given); }, Qt::QueuedConnection);
  return future;
}
