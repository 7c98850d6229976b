/*
 * Builds a PcLink that offers one fixed file through the relay, then joins a BlockingPhone to the
 * link's room once the link asks for a phone. Both waits in connectPhone go through waitUntilDone,
 * which runs the caller's event loop, so the link does its own work on that thread while the
 * caller waits.
 */
#include "bench_link.h"

#include <QEventLoop>
#include <QTimer>

#include <ctime>

BenchLink::BenchLink(const DevstackRelay &relay, const QString &receiveDir, const SharedFile &file)
    : _relay(relay),
      _file(file),
      _link(
          receiveDir, [this] { return QList<SharedFile>{_file}; },
          [token = relay.token()]() -> QCoro::Task<std::optional<QString>> { co_return token; },
          relay.baseUrl()) {
  QObject::connect(&_link, &PcLink::statusChanged, &_link, [this](const QString &s) {
    // The flag latches: once the QR-code status has been seen, later statuses leave it true.
    _waiting = _waiting || s == QStringLiteral("Scan the QR code with your phone");
  });
}

QString BenchLink::connectPhone() {
  _link.start();
  waitUntilDone([&] { return _waiting; });
  if (!_phone.join(_relay.port(), _link.roomId())) return {};
  waitUntilDone([&] { return _phone.offered.load(); });
  return _phone.firstOfferedId();
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void waitUntilDone(const std::function<bool()> &done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(2);
  // When done already holds, no loop is run; otherwise the 2 ms timer checks it and ends the loop.
  if (!done()) loop.exec();
}
