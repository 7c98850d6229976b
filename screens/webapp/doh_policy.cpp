/*
 * Decides which DNS-over-HTTPS answers and which ports the relay may use. The default policy
 * admits public addresses on ports 80 and 443 only. A set standInPort adds one narrow exception:
 * names ending in ".test" may resolve to loopback and reach that port.
 */
#include "screens/webapp/doh_policy.h"

#include "platform/public_address.h"

#include <QHostAddress>

namespace webapp {

DohPolicy DohPolicy::fromEnvironment() {
  bool ok = false;
  // The int result lands in a uint, so a negative value wraps to a huge number and fails the upper
  // bound. Zero, 70000 and unparsable text fail as well, and each of these gives the default
  // policy.
  const uint port = qEnvironmentVariableIntValue("VEXAL_DOH_STANDIN_PORT", &ok);
  if (!ok || port == 0 || port > 65535) return {};
  return withStandIn(quint16(port));
}

DohPolicy DohPolicy::withStandIn(quint16 port) {
  DohPolicy policy;
  policy.standInPort = port;
  return policy;
}

bool DohPolicy::isStandInName(const QString &host) {
  // The suffix test ignores case, so "api.Example.TEST" matches. A bare "test" does not, because
  // the dot is required.
  return host.toLower().endsWith(QLatin1String(".test"));
}

bool DohPolicy::isPublic(const QHostAddress &address) { return isPublicAddress(address); }

bool DohPolicy::admits(const QString &host, const QHostAddress &address) const {
  if (isPublic(address)) return true;
  return standInPort && isLoopbackAddress(address) && isStandInName(host);
}

bool DohPolicy::admitsPort(const QString &host, quint16 port) const {
  if (ports.contains(port)) return true;
  // The extra port applies only to ".test" names, so a public host asked on standInPort is refused
  // unless that port is also in ports.
  return standInPort && *standInPort == port && isStandInName(host);
}

}  // namespace webapp
