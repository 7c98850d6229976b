#include "screens/webapp/proxy_request.h"

#include <QList>
#include <QUrl>

namespace webapp {

namespace {

// Headers that speak to the relay or to this one connection, never to the host.
bool hopByHop(const QByteArray &lowerName) {
  return lowerName == "connection" || lowerName == "proxy-connection" ||
         lowerName == "keep-alive" || lowerName == "proxy-authorization" || lowerName == "te" ||
         lowerName == "upgrade";
}

bool isToken(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    if (!ok) return false;
  }
  return true;
}

bool isDigits(QByteArrayView text) {
  if (text.isEmpty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

ProxyRequest readProxyRequest(const QByteArray &head) {
  ProxyRequest r;
  const QList<QByteArray> lines = head.split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() != 3 || !isToken(requestLine[0]) ||
      (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0")) {
    r.refusal = 400;
    return r;
  }
  r.method = requestLine[0];
  const QByteArray &target = requestLine[1];
  if (r.method == "CONNECT") {
    r.tunnel = true;
    const QUrl authority = QUrl::fromEncoded("//" + target, QUrl::StrictMode);
    r.host = authority.host();
    r.port = quint16(qBound(0, authority.port(0), 65535));
    if (!authority.isValid() || r.host.isEmpty() || r.port == 0 || !authority.path().isEmpty())
      r.refusal = 400;
    return r;
  }
  const QUrl url = QUrl::fromEncoded(target, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
    r.refusal = 400;
    return r;
  }
  r.host = url.host();
  r.port = quint16(qBound(0, url.port(80), 65535));
  QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
  if (path.isEmpty()) path = "/";
  if (url.hasQuery()) path += '?' + url.query(QUrl::FullyEncoded).toLatin1();

  // One request per connection: the host closes after its response, so the response ends where
  // the stream ends and a later request of the engine never reaches this host by mistake.
  QByteArray out = r.method + ' ' + path + ' ' + requestLine[2] + "\r\n";
  bool lengthSeen = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon < 1) continue;
    // A field is a token, a colon and a value without CR or NUL (RFC 9112). A folded line (one
    // that starts with a blank), a name with blanks or a stray CR is refused: the host might read
    // it otherwise than the relay does.
    const bool folded = lines[i].startsWith(' ') || lines[i].startsWith('\t');
    if (folded || !isToken(QByteArrayView(line).first(colon)) || line.contains('\r') ||
        line.contains('\0')) {
      r.refusal = 400;
      return r;
    }
    const QByteArray name = line.left(colon).toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (hopByHop(name)) continue;
    if (name == "transfer-encoding") {
      // A body of unknown length cannot be told from the next request.
      r.refusal = 411;
      return r;
    }
    if (name == "content-length") {
      // One length in digits: the body the relay lets through is the one the host expects.
      bool ok = false;
      r.bodyLength = value.toLongLong(&ok);
      if (lengthSeen || !isDigits(value) || !ok) {
        r.refusal = 400;
        return r;
      }
      lengthSeen = true;
    }
    out += line + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  r.upstreamHead = out;
  return r;
}

}  // namespace webapp
