#pragma once

#include <QByteArray>
#include <QString>

namespace webapp {

// One request as the browser engine sends it to a proxy: a CONNECT tunnel to host:port, or a
// plain http request for an absolute address.
struct ProxyRequest {
  QByteArray method;
  QString host;
  quint16 port = 0;
  bool tunnel = false;
  // For plain http: the head to send to the host, and how many body bytes follow it.
  QByteArray upstreamHead;
  qint64 bodyLength = 0;
  // The status that refuses the request, when something is wrong with it (400, 411); 0 otherwise.
  int refusal = 0;
};

// Reads a request head without its blank line. The head a plain request sends on has the address's
// path as its target, no hop-by-hop headers, and asks the host to close after its response, so a
// later request of the engine never reaches this host by mistake. A body of unknown length (a
// transfer coding) is refused, and so is a head the host might read otherwise than the relay: a
// method or field name that is no token, a folded line, a CR or NUL in a line, another version
// than HTTP/1.0 or 1.1, more than one Content-Length or one that is not digits.
ProxyRequest readProxyRequest(const QByteArray &head);

}  // namespace webapp
