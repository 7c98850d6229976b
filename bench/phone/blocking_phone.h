#pragma once

#include "blocking_ws_client.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// A phone in a room of the relay that asks for an offered file and counts what arrives without
// keeping it. Reads on a thread of its own, so the computer's side under measurement has the UI
// thread to itself; its counters are read from there.
class BlockingPhone {
 public:
  ~BlockingPhone();

  bool join(quint16 port, const QString &room);
  void get(const QString &id);
  QString firstOfferedId();

  std::atomic<bool> offered{false};
  std::atomic<bool> fileEnded{false};
  std::atomic<qint64> bytes{0};

 private:
  void readUntilClosed();

  BlockingWsClient _socket;
  std::thread _reader;
  std::mutex _mutex;
  QString _firstOfferedId;
};
