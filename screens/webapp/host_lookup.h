#pragma once

#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace webapp {

// One look-up of a host with the system resolver, any address family, under a time limit.
struct HostLookup {
  bool resolved = false;
  QString address;        // the first address, when resolved
  QString error;          // why not, when not
  bool timedOut = false;  // no answer within the limit: slow, which is not the same as unknown

  static QCoro::Task<HostLookup> run(const QString &host, std::chrono::milliseconds timeout);
};

}  // namespace webapp
