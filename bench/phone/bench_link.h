#pragma once

#include "blocking_phone.h"
#include "devstack_relay.h"
#include "studio/phone/pc_link.h"

#include <functional>

// A PcLink offering one file through vexal_devstack's relay, with a counting phone joined to its
// room.
class BenchLink {
 public:
  BenchLink(const DevstackRelay &relay, const QString &receiveDir, const SharedFile &file);

  // Starts the link, lets the phone join once the link waits for it, and waits until the phone
  // sees the offer. Answers the offered file's id, or nothing when the phone could not join.
  QString connectPhone();

  BlockingPhone &phone() { return _phone; }
  PcLink &link() { return _link; }

 private:
  const DevstackRelay &_relay;
  SharedFile _file;
  bool _waiting = false;
  PcLink _link;
  BlockingPhone _phone;
};

// Runs the calling thread's event loop until `done()` holds (looked at every few milliseconds).
void waitUntilDone(const std::function<bool()> &done);

// CPU time the calling thread has used, in milliseconds.
double threadCpuMs();
