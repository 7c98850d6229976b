/*
 * Parses an HTTP/1.x request head into an HttpRequest and gives handlers case-insensitive header,
 * token, cookie, bearer and media-type lookups. readRequestHead splits the head at line feeds and
 * checks the request line. It collects header fields with lower-case names, derives path, query
 * and host from the target and Host header, and then works out the body length and whether to
 * close after answering. A failed check returns what was read so far with a status and message,
 * which the connection turns into an answer.
 */
#include "http_request.h"

#include <QUrl>

namespace {

// Accepts letters, digits and the listed symbols, the characters allowed in an HTTP token; an
// empty name is no token.
bool isToken(QByteArrayView name) {
  if (name.isEmpty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    if (!ok) return false;
  }
  return true;
}

bool allDigits(QByteArrayView text) {
  // At most 15 digits, so toLongLong cannot overflow.
  if (text.isEmpty() || text.size() > 15) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Returns the first match only; repeated headers are not joined.
QByteArray HttpRequest::header(QByteArrayView name) const {
  for (const auto &h : headers)
    if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const {
  for (const auto &h : headers)
    if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool HttpRequest::headerHasToken(QByteArrayView name, QByteArrayView token) const {
  for (const auto &h : headers) {
    if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) != 0) continue;
    // "Connection: keep-alive, Upgrade" matches the token "upgrade".
    for (const QByteArray &part : h.second.split(','))
      if (QByteArrayView(part.trimmed()).compare(token, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QByteArray HttpRequest::bearerToken() const {
  const QByteArray value = header("authorization");
  // Needs "bearer " and at least one more character. "Bearer abc" gives "abc", while "Bearer"
  // alone or "Basic …" gives empty.
  if (value.size() < 8 ||
      QByteArrayView(value.left(7)).compare("bearer ", Qt::CaseInsensitive) != 0)
    return {};
  return value.mid(7).trimmed();
}

QByteArray HttpRequest::cookie(QByteArrayView name) const {
  for (const auto &h : headers) {
    // Header names were lowered when read, so exact comparison works here; cookie names themselves
    // are compared with case.
    if (h.first != "cookie") continue;
    for (const QByteArray &pair : h.second.split(';')) {
      const qsizetype eq = pair.indexOf('=');
      if (eq < 0) continue;
      // Only the first "=" splits, so "a=b=c" gives name "a" and value "b=c".
      if (pair.left(eq).trimmed() == name) return pair.mid(eq + 1).trimmed();
    }
  }
  return {};
}

QByteArray HttpRequest::mediaType() const {
  QByteArray type = header("content-type");
  const qsizetype semi = type.indexOf(';');
  if (semi >= 0) type.truncate(semi);
  return type.trimmed().toLower();
}

RequestHead readRequestHead(QByteArrayView text, int maxHeaderCount, qsizetype maxBodyBytes) {
  RequestHead head;
  HttpRequest &request = head.request;
  const auto refuse = [&head](int status, const char *message) {
    head.status = status;
    head.message = message;
    return head;
  };
  // Splitting at LF and chopping a trailing CR accepts both CRLF and bare LF line ends.
  const QList<QByteArray> lines = text.toByteArray().split('\n');
  QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
  // "GET / HTTP/1.1" yields three parts; a doubled space yields an empty part and a refusal.
  if (requestLine.size() != 3 || !isToken(requestLine[0]))
    return refuse(400, "Malformed request line\n");
  const QByteArray version = requestLine[2];
  if (version != "HTTP/1.1" && version != "HTTP/1.0")
    return refuse(505, "Only HTTP/1.0 and HTTP/1.1\n");
  request.method = requestLine[0].toUpper();
  request.target = requestLine[1];
  // The count includes blank lines after the request line.
  if (lines.size() - 1 > maxHeaderCount) return refuse(431, "Too many header fields\n");
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    const qsizetype colon = line.indexOf(':');
    // Folded lines (leading white space), names with blanks and values with a CR or NUL are
    // refused, as HTTP/1.1 asks.
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)) || line.contains('\r') ||
        line.contains('\0'))
      return refuse(400, "Malformed header field\n");
    request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
  }

  // Target: origin form ("/path?query"), or absolute form from proxies.
  QUrl url;
  if (request.target.startsWith('/')) {
    // An origin-form target gets a placeholder scheme and host so QUrl can parse it strictly; that
    // host is never used.
    url = QUrl::fromEncoded("http://request.invalid" + request.target, QUrl::StrictMode);
  } else if (request.target.startsWith("http://") || request.target.startsWith("https://")) {
    url = QUrl::fromEncoded(request.target, QUrl::StrictMode);
  }
  // Targets in other forms, such as "*" or authority form, leave url invalid and are refused.
  if (!url.isValid() || url.path().isEmpty()) return refuse(400, "Malformed request target\n");
  request.path = url.path(QUrl::FullyDecoded);
  request.query = QUrlQuery(url.query(QUrl::FullyEncoded));

  QByteArray host = request.header("host");
  // The absolute target's host is used only when no Host header was sent.
  if (host.isEmpty() && !request.target.startsWith('/')) host = url.host().toLatin1();
  if (host.startsWith('[')) {
    // "[::1]:8080" becomes "::1", and "app.localhost:8080" becomes "app.localhost" by cutting at
    // the last colon.
    host = host.mid(1, host.indexOf(']') - 1);
  } else if (const qsizetype colon = host.lastIndexOf(':'); colon >= 0) {
    host.truncate(colon);
  }
  request.host = QString::fromLatin1(host).toLower();
  // A trailing dot is dropped, so "a.localhost." and "a.localhost" match.
  if (request.host.endsWith(u'.')) request.host.chop(1);

  if (request.hasHeader("transfer-encoding"))
    return refuse(411, "Send a Content-Length instead of a transfer coding\n");
  const QByteArray lengthText = request.header("content-length");
  if (!lengthText.isEmpty()) {
    // Every Content-Length must equal the first byte for byte, so "5" and "05" conflict.
    for (const auto &h : request.headers) {
      if (h.first == "content-length" && h.second != lengthText)
        return refuse(400, "Conflicting Content-Length\n");
    }
    if (!allDigits(lengthText)) return refuse(400, "Malformed Content-Length\n");
    head.bodyLength = lengthText.toLongLong();
    if (head.bodyLength > maxBodyBytes) return refuse(413, "Request body too large\n");
  }
  const bool keepAliveAsked = request.headerHasToken("connection", "keep-alive");
  // HTTP/1.1 keeps the connection by default, and HTTP/1.0 keeps it only when it asks for
  // keep-alive; an explicit close wins in either.
  head.closeAfter =
      request.headerHasToken("connection", "close") || (version == "HTTP/1.0" && !keepAliveAsked);
  return head;
}
