/*
 * Splits a raw HTTP response, headers and body in one byte block, into status, reason, headers,
 * body, MIME type and charset. parse fills the fields and lowercases every header name; header and
 * isRedirect then look names up by exact match, so callers pass lowercase names.
 */
#include "screens/webapp/proxied_response.h"

#include <QRegularExpression>

namespace webapp {

QString ProxiedResponse::header(const QString &name) const {
  for (const auto &[key, value] : headers)
    if (key == name) return value;
  return {};
}

bool ProxiedResponse::isRedirect() const {
  // A 3xx status without a location header is not treated as a redirect.
  return status >= 300 && status <= 399 && !header(QStringLiteral("location")).isEmpty();
}

qsizetype ProxiedResponse::_findHeaderEnd(const QByteArray &bytes) {
  return bytes.indexOf(QByteArrayView("\r\n\r\n"));
}

std::optional<ProxiedResponse> ProxiedResponse::parse(const QByteArray &raw) {
  const qsizetype end = _findHeaderEnd(raw);
  // Without a blank line ending the headers there is no response; the body starts after the four
  // bytes of that blank line.
  if (end < 0) return std::nullopt;
  ProxiedResponse response;
  response.body = raw.mid(end + 4);
  // One character per byte: header bytes outside ASCII are kept, not guessed at.
  const QStringList lines = QString::fromLatin1(raw.left(end)).split(QStringLiteral("\r\n"));

  static const QRegularExpression statusLine(QStringLiteral("^HTTP/\\d\\.\\d\\s+(\\d+)\\s+(.*)"));
  const QRegularExpressionMatch status = statusLine.match(lines.value(0));
  if (status.hasMatch()) {
    bool ok = false;
    const int code = status.captured(1).toInt(&ok);
    response.status = ok ? code : 500;
    response.reason = status.captured(2);
  } else {
    // A first line that is no HTTP/x.y status line, e.g. an empty one, gives 500 Unknown.
    response.status = 500;
    response.reason = QStringLiteral("Unknown");
  }

  static const QRegularExpression charsetPart(QStringLiteral("charset=([\\w-]+)"));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString &line = lines[i];
    const qsizetype colon = line.indexOf(u':');
    // Lines without a colon, or starting with one, are skipped.
    if (colon < 1) continue;
    const QString name = line.left(colon).trimmed().toLower();
    const QString value = line.mid(colon + 1).trimmed();
    // A repeated header keeps only its last value, in the place where it first appeared.
    bool replaced = false;
    for (auto &entry : response.headers) {
      if (entry.first != name) continue;
      entry.second = value;
      replaced = true;
    }
    if (!replaced) response.headers.append({name, value});
  }

  if (const QString type = response.header(QStringLiteral("content-type")); !type.isEmpty()) {
    // Example: text/html; charset=UTF-8 gives mimeType text/html and charset UTF-8; when several
    // parts carry a charset, the last wins.
    const QStringList parts = type.split(u';');
    response.mimeType = parts.first().trimmed();
    for (qsizetype i = 1; i < parts.size(); ++i) {
      const QRegularExpressionMatch m = charsetPart.match(parts[i]);
      if (m.hasMatch()) response.charset = m.captured(1);
    }
  }
  return response;
}

}  // namespace webapp
