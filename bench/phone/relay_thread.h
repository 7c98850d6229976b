#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

class RoomRelay;
class CountingPhone;

// The in-test room relay and a counting phone, each on a thread of its own, so that the
// computer's side under measurement has the UI thread to itself.
class RelayThread {
 public:
  RelayThread();
  ~RelayThread();

  QString base() const { return _base; }
  CountingPhone *phone() const { return _phone; }
  // Runs `f` on the relay's thread and waits for it.
  void run(const std::function<void()> &f);
  // Runs `f` on the phone's thread and waits for it.
  void runPhone(const std::function<void()> &f);

 private:
  QThread _thread;
  QThread _phoneThread;
  QObject *_context = nullptr;
  QObject *_phoneContext = nullptr;
  RoomRelay *_relay = nullptr;
  CountingPhone *_phone = nullptr;
  QString _base;
};

// Runs the calling thread's event loop until `done()` holds (looked at every few milliseconds).
void waitUntilDone(const std::function<bool()> &done);

// CPU time the calling thread has used, in milliseconds.
double threadCpuMs();
