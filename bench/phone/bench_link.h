#pragma once

#include "counting_phone.h"
#include "relay_thread.h"
#include "studio/phone/pc_link.h"

// A PcLink offering one file through the bench relay, with the counting phone joined to its room.
class BenchLink {
 public:
  BenchLink(RelayThread &relay, const QString &receiveDir, const SharedFile &file);

  // Starts the link, lets the phone join once the link waits for it, and waits until the phone
  // sees the offer. Answers the offered file's id.
  QString connectPhone();

  CountingPhone *phone() const { return _relay.phone(); }
  PcLink &link() { return _link; }

 private:
  RelayThread &_relay;
  SharedFile _file;
  bool _waiting = false;
  PcLink _link;
};
