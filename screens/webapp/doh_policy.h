#pragma once

#include <QList>
#include <QString>

#include <optional>

class QHostAddress;

namespace webapp {

// Where the name-resolution fallback lets the browser engine's traffic go. An answer that came
// over DNS-over-HTTPS is followed only when it is a public address: an answer pointing into this
// machine or its network would turn a page's requests against services that never meant to be
// reachable from the web. The local relay carries web traffic only (ports 80 and 443).
//
// A developer run against the local stand-in sets VEXAL_DOH_STANDIN_PORT to the stand-in's port:
// names under the reserved "test" domain may then resolve to loopback, and reach that port too.
struct DohPolicy {
  QList<quint16> ports{80, 443};
  std::optional<quint16> standInPort;

  // The product's policy, with the stand-in exception when the developer setting is present.
  static DohPolicy fromEnvironment();
  // The strict policy with the stand-in exception for `port` (what the environment setting gives).
  static DohPolicy withStandIn(quint16 port);

  // Whether an address that DNS-over-HTTPS gave for `host` may be used.
  bool admits(const QString &host, const QHostAddress &address) const;
  // Whether the relay may connect to `port` of `host`.
  bool admitsPort(const QString &host, quint16 port) const;

  // Not loopback, private, shared, link-local, multicast, unspecified, broadcast or reserved.
  static bool isPublic(const QHostAddress &address);
  // A name under the reserved "test" domain, which no public resolver answers.
  static bool isStandInName(const QString &host);
};

}  // namespace webapp
