// libFuzzer target for the stand-in's request head reader, fed the head up to its blank line as the
// connection cuts it, under a header limit that the first byte picks. A head that is read keeps the
// limits (header count, body length), has an upper-case token method, lower-case token names,
// values without CR, LF or NUL, a path, a lower-case host, and a body length only where
// Content-Length gives one; a refused one says why with a status of the reader's own.
#include "devstack/http_request.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>

namespace {

using fuzzcheck::fault;
using fuzzcheck::isToken;

constexpr qsizetype kMaxBody = 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const int maxHeaders = 1 + data[0] % 8;
  const QByteArray received(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
  const qsizetype end = received.indexOf("\r\n\r\n");
  const QByteArrayView headText =
      end < 0 ? QByteArrayView(received) : QByteArrayView(received).first(end);

  const RequestHead head = readRequestHead(headText, maxHeaders, kMaxBody);
  if (head.status) {
    static const QList<int> refusals = {400, 411, 413, 431, 505};
    if (!refusals.contains(head.status) || head.message.isEmpty())
      fault("a refusal that is not the reader's");
    return 0;
  }
  const HttpRequest &r = head.request;
  if (!isToken(r.method) || r.method != r.method.toUpper()) fault("a method that is no token");
  if (r.path.isEmpty()) fault("a request without a path");
  if (r.headers.size() > maxHeaders) fault("more headers than the limit");
  for (const auto &[name, value] : r.headers) {
    if (!isToken(name) || name != name.toLower()) fault("a header name not a lower-case token");
    if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
      fault("a header value with CR, LF or NUL");
    if (value != value.trimmed()) fault("a header value not trimmed");
  }
  if (head.bodyLength < 0 || head.bodyLength > kMaxBody) fault("a body length over the limit");
  if (!r.hasHeader("content-length") && head.bodyLength != 0) fault("a body length from nowhere");
  if (r.host != r.host.toLower()) fault("a host not in lower case");
  return 0;
}
