#pragma once

class QHostAddress;

// Whether an address lies on the public internet: not this machine, not a private, shared (CGNAT),
// link-local, multicast, broadcast or reserved range, in either IPv4 or IPv6 (an IPv4 address
// written as IPv6 counts as the IPv4 address it carries). A page may only have the host reach
// addresses like these; anything else is the user's own network.
bool isPublicAddress(const QHostAddress &address);

// Whether an address is this machine's own (127.0.0.0/8, ::1, or IPv4 loopback written as IPv6).
bool isLoopbackAddress(const QHostAddress &address);
