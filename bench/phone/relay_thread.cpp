/*
 * Runs a RoomRelay on one thread and a CountingPhone on another. Each is created and deleted on
 * its own thread through run or runPhone, which block the caller until the function has finished
 * there. The destructor deletes the phone first and the relay second, then quits and waits for
 * both threads.
 */
#include "relay_thread.h"

#include "counting_phone.h"
#include "room_relay.h"

#include <QEventLoop>
#include <QTimer>

#include <ctime>

RelayThread::RelayThread() {
  _thread.start();
  _phoneThread.start();
  // The contexts live on the started threads, so the queued calls made through them run there. The
  // constructor therefore returns only after the relay has started and _base has been set.
  _context = new QObject;
  _context->moveToThread(&_thread);
  _phoneContext = new QObject;
  _phoneContext->moveToThread(&_phoneThread);
  run([this] {
    _relay = new RoomRelay;
    _base = _relay->start();
  });
  runPhone([this] { _phone = new CountingPhone; });
}

RelayThread::~RelayThread() {
  runPhone([this] {
    delete _phone;
    delete _phoneContext;
  });
  run([this] {
    delete _relay;
    delete _context;
  });
  _phoneThread.quit();
  _phoneThread.wait();
  _thread.quit();
  _thread.wait();
}

void RelayThread::run(const std::function<void()> &f) {
  QMetaObject::invokeMethod(_context, f, Qt::BlockingQueuedConnection);
}

void RelayThread::runPhone(const std::function<void()> &f) {
  QMetaObject::invokeMethod(_phoneContext, f, Qt::BlockingQueuedConnection);
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Seconds and nanoseconds are summed in milliseconds; for example, 1 s and 500,000 ns give
  // 1000.5 ms.
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void waitUntilDone(const std::function<bool()> &done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(2);
  if (!done()) loop.exec();
}
