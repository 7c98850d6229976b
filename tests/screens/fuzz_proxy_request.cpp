// libFuzzer target for the name-resolution relay's reader of the engine's proxy requests, fed the
// head up to its blank line as the relay cuts it. A tunnel names a host and a port; a plain
// request's head for the host must be a well-formed HTTP/1.1 head (RFC 9112): a token method, an
// origin-form target, field lines of a token name and a value without CR, LF or NUL, no
// hop-by-hop field or transfer coding, one Content-Length at most that is the body the relay lets
// through, and "Connection: close" last.
#include "screens/webapp/proxy_request.h"
#include "tests/fuzz/fuzz_check.h"

#include <QList>

#include <cstdint>

namespace {

using fuzzcheck::fault;
using fuzzcheck::isDigits;
using fuzzcheck::isToken;

void checkUpstreamHead(const webapp::ProxyRequest &r) {
  const QByteArray &head = r.upstreamHead;
  if (!head.endsWith("\r\nConnection: close\r\n\r\n")) fault("the head does not ask to close");
  // The lines, each still with its CR; the blank line at the end is no line.
  QList<QByteArray> lines = head.chopped(2).split('\n');
  lines.removeLast();
  for (QByteArray &line : lines) {
    if (!line.endsWith('\r')) fault("a line not ended by CR LF");
    line.chop(1);
    if (line.contains('\r') || line.contains('\0')) fault("a CR or NUL inside a line");
  }
  const QList<QByteArray> requestLine = lines.first().split(' ');
  if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/') ||
      (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0"))
    fault("a malformed request line");
  int lengths = 0;
  bool closeSeen = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon < 0 || !isToken(QByteArrayView(lines[i]).first(colon))) fault("a malformed field");
    const QByteArray name = lines[i].left(colon).toLower();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    if (name == "transfer-encoding" || name == "proxy-connection" || name == "keep-alive" ||
        name == "proxy-authorization" || name == "te" || name == "upgrade")
      fault("a hop-by-hop field or transfer coding goes on");
    if (name == "connection") {
      if (closeSeen || i != lines.size() - 1 || value != "close") fault("another connection field");
      closeSeen = true;
    }
    if (name == "content-length") {
      ++lengths;
      if (!isDigits(value) || value.toLongLong() != r.bodyLength)
        fault("a content length that is not the body let through");
    }
  }
  if (lengths > 1) fault("more than one content length");
  if (lengths == 0 && r.bodyLength != 0) fault("a body without a content length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray received(reinterpret_cast<const char *>(data), qsizetype(size));
  const qsizetype end = received.indexOf("\r\n\r\n");
  const webapp::ProxyRequest r = webapp::readProxyRequest(end < 0 ? received : received.left(end));
  if (r.refusal) return 0;
  if (r.host.isEmpty()) fault("a request without a host");
  if (r.tunnel) {
    if (r.port == 0) fault("a tunnel without a port");
    if (!r.upstreamHead.isEmpty()) fault("a tunnel with a head for the host");
    return 0;
  }
  checkUpstreamHead(r);
  return 0;
}
