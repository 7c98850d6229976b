// libFuzzer target for the relay's answer to the WebSocket opening request, read up to the blank
// line as the connection reads it. A head that reads has a status of three digits and lower-case,
// non-empty header names; an answer that opens the WebSocket for the sample key of RFC 6455
// upgrades to websocket on this connection with the matching accept value and nothing more.
#include "studio/phone/relay_opening.h"
#include "tests/fuzz/fuzz_check.h"

#include <QList>

#include <cstdint>

namespace {

using fuzzcheck::fault;

bool hasToken(const QByteArray &list, QByteArrayView token) {
  for (const QByteArray &part : list.split(','))
    if (QByteArrayView(part.trimmed()).compare(token, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray received(reinterpret_cast<const char *>(data), qsizetype(size));
  // As the connection does: the head ends at the first blank line.
  const qsizetype end = received.indexOf("\r\n\r\n");
  const QByteArrayView head =
      end < 0 ? QByteArrayView(received) : QByteArrayView(received).first(end);

  const std::optional<OpeningAnswer> answer = readOpeningAnswer(head);
  if (!answer) return 0;
  const QByteArray code = head.toByteArray().split('\n').first().trimmed().split(' ').value(1);
  if (answer->status < 0 || answer->status > 999 ||
      QByteArray::number(answer->status).rightJustified(3, '0') != code)
    fault("a status that is not the line's three digits");
  for (auto it = answer->headers.cbegin(); it != answer->headers.cend(); ++it)
    if (it.key().isEmpty() || it.key() != it.key().toLower()) fault("a header name not lower case");

  const QByteArray key = "dGhlIHNhbXBsZSBub25jZQ==";
  if (!openingFault(*answer, key).isEmpty()) return 0;
  const QHash<QByteArray, QByteArray> &h = answer->headers;
  if (!hasToken(h.value("upgrade"), "websocket") || !hasToken(h.value("connection"), "upgrade"))
    fault("an opening without the upgrade");
  if (h.value("sec-websocket-accept") != "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=")
    fault("an opening for another key");
  if (h.contains("sec-websocket-extensions") || h.contains("sec-websocket-protocol"))
    fault("an opening with an extension or subprotocol");
  return 0;
}
