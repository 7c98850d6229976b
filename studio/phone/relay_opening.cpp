/*
 * Parses the head of the relay's HTTP answer to the WebSocket opening, then checks that the answer
 * really opens the socket. readOpeningAnswer turns the head into a status and a map of lower-case
 * header names, and returns none for anything malformed. openingFault then checks that map against
 * the request's key, using webSocketAccept for the expected value and hasToken for comma-separated
 * header lists.
 */
#include "studio/phone/relay_opening.h"

#include <QCryptographicHash>
#include <QList>

#include <algorithm>

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Token lists are compared item by item, trimmed and case-insensitive. "keep-alive, Upgrade" holds
// "upgrade".
bool hasToken(const QByteArray &list, const QByteArray &token) {
  for (const QByteArray &part : list.split(','))
    if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

std::optional<OpeningAnswer> readOpeningAnswer(QByteArrayView head) {
  OpeningAnswer out;
  // Splitting on '\n' and trimming each line also removes the '\r' of CRLF line ends.
  const QList<QByteArray> lines = head.toByteArray().split('\n');
  if (lines.isEmpty()) return std::nullopt;
  const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
  // The status line needs at least a version and a status, and the version must start with
  // "HTTP/1.".
  if (statusLine.size() < 2 || !statusLine.first().startsWith("HTTP/1.")) return std::nullopt;
  // Three digits and nothing else: a sign or a byte after the first digit makes no status.
  const QByteArray &status = statusLine.at(1);
  if (status.size() != 3 || !std::all_of(status.begin(), status.end(), isAsciiDigit))
    return std::nullopt;
  // The digit check above makes toInt succeed, giving a value from 0 to 999.
  out.status = status.toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines.at(i).trimmed();
    if (line.isEmpty()) continue;
    const qsizetype colon = line.indexOf(':');
    // A line with no colon, or one that starts with a colon, makes the whole head invalid.
    if (colon <= 0) return std::nullopt;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    // Repeated names are joined. "Connection: keep-alive" followed by "Connection: Upgrade" gives
    // "keep-alive, Upgrade", which hasToken still accepts.
    auto it = out.headers.find(name);
    if (it == out.headers.end())
      out.headers.insert(name, value);
    else
      *it += ", " + value;
  }
  return out;
}

QString openingFault(const OpeningAnswer &answer, const QByteArray &key) {
  if (!hasToken(answer.headers.value("upgrade"), "websocket"))
    return QStringLiteral("the answer does not upgrade to websocket");
  if (!hasToken(answer.headers.value("connection"), "upgrade"))
    return QStringLiteral("the answer does not keep the connection for the upgrade");
  // The comparison is byte for byte with the computed value, so extra spaces or different case
  // fail.
  if (answer.headers.value("sec-websocket-accept") != webSocketAccept(key))
    return QStringLiteral("the answer's Sec-WebSocket-Accept does not match the key");
  // Either header makes the answer fail even when its value is empty, because only its presence is
  // checked.
  if (answer.headers.contains("sec-websocket-extensions") ||
      answer.headers.contains("sec-websocket-protocol"))
    return QStringLiteral("the answer names an extension or subprotocol that was not asked for");
  return {};
}

QByteArray webSocketAccept(const QByteArray &key) {
  // The key is appended with the fixed string, hashed with SHA-1, and the 20-byte digest is
  // base64-encoded.
  return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                  QCryptographicHash::Sha1)
      .toBase64();
}
