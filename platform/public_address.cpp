/*
 * Decides whether an address is public or this machine's own. Both functions first pass the
 * address through plain(), which turns an IPv4 address written as IPv6 into its IPv4 form, so one
 * table of closed subnets covers both notations. isPublicAddress rejects null and non-IP
 * addresses, then any address inside a closed range.
 */
#include "platform/public_address.h"

#include <QHostAddress>
#include <QList>
#include <QPair>

namespace {

using Subnet = QPair<QHostAddress, int>;

// Ranges that never lead to the public internet.
const QList<Subnet> &closedRanges() {
  // The list is built on the first call only; later calls return the same list.
  static const QList<Subnet> ranges = [] {
    QList<Subnet> out;
    for (const char *text :
         {"0.0.0.0/8",     "10.0.0.0/8",   "100.64.0.0/10",  "127.0.0.0/8",    "169.254.0.0/16",
          "172.16.0.0/12", "192.0.0.0/24", "192.88.99.0/24", "192.168.0.0/16", "198.18.0.0/15",
          "224.0.0.0/4",   "240.0.0.0/4",  "::/128",         "::1/128",        "64:ff9b:1::/48",
          "100::/64",      "fc00::/7",     "fe80::/10",      "fec0::/10",      "ff00::/8"})
      out.append(QHostAddress::parseSubnet(QString::fromLatin1(text)));
    return out;
  }();
  return ranges;
}

// An IPv4 address carried inside an IPv6 one (::ffff:a.b.c.d) is judged as the IPv4 address.
QHostAddress plain(const QHostAddress &address) {
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return address;
  bool carried = false;
  const quint32 v4 = address.toIPv4Address(&carried);
  return carried ? QHostAddress(v4) : address;
}

}  // namespace

bool isPublicAddress(const QHostAddress &address) {
  const QHostAddress a = plain(address);
  if (a.isNull()) return false;
  if (a.protocol() != QAbstractSocket::IPv4Protocol &&
      a.protocol() != QAbstractSocket::IPv6Protocol)
    return false;
  for (const Subnet &range : closedRanges())
    if (a.isInSubnet(range)) return false;
  return true;
}

bool isLoopbackAddress(const QHostAddress &address) { return plain(address).isLoopback(); }
