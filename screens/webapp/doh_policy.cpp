#include "screens/webapp/doh_policy.h"

#include <QHostAddress>

namespace webapp {

namespace {

bool inAny(const QHostAddress &address, std::initializer_list<const char *> subnets) {
  for (const char *subnet : subnets)
    if (address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(subnet)))) return true;
  return false;
}

}  // namespace

DohPolicy DohPolicy::fromEnvironment() {
  bool ok = false;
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
  return host.toLower().endsWith(QLatin1String(".test"));
}

bool DohPolicy::isPublic(const QHostAddress &address) {
  if (address.isNull() || address.isLoopback() || address.isLinkLocal() || address.isMulticast() ||
      address.isBroadcast() || address.isSiteLocal() || address.isUniqueLocalUnicast() ||
      address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6)
    return false;
  if (address.protocol() == QAbstractSocket::IPv4Protocol)
    return !inAny(address, {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "172.16.0.0/12",
                            "192.0.0.0/24", "192.168.0.0/16", "198.18.0.0/15", "240.0.0.0/4"});
  // IPv4 carried inside IPv6 is judged as IPv4.
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  if (mapped) return isPublic(QHostAddress(v4));
  return address.isGlobal();
}

bool DohPolicy::admits(const QString &host, const QHostAddress &address) const {
  if (isPublic(address)) return true;
  return standInPort && address.isLoopback() && isStandInName(host);
}

bool DohPolicy::admitsPort(const QString &host, quint16 port) const {
  if (ports.contains(port)) return true;
  return standInPort && *standInPort == port && isStandInName(host);
}

}  // namespace webapp
