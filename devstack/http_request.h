#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// One parsed HTTP/1.1 request as the devstack's handlers see it.
class HttpRequest {
 public:
  QByteArray method;  // upper case as sent ("GET", "POST", ...)
  QByteArray target;  // the request target exactly as sent; never logged (may hold a token)
  QString path;       // percent-decoded path of the target
  QUrlQuery query;    // the target's query
  QString host;       // the Host header's name in lower case, without its port
  QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case, values trimmed
  QByteArray body;
  QByteArray peer;  // remote address, for diagnostics

  // The first value of a header; the name is compared without case. Empty when absent.
  QByteArray header(QByteArrayView name) const;
  bool hasHeader(QByteArrayView name) const;
  // True when the comma-separated header contains the token (compared without case).
  bool headerHasToken(QByteArrayView name, QByteArrayView token) const;
  // The bearer token of the Authorization header, or empty.
  QByteArray bearerToken() const;
  // The value of one cookie of the Cookie header, or empty.
  QByteArray cookie(QByteArrayView name) const;
  // The media type of Content-Type without its parameters, lower case.
  QByteArray mediaType() const;
};

// A request head (without its blank line) read within the server's limits.
struct RequestHead {
  // What was read: method, target, path, query, host and headers, as far as the head was good.
  HttpRequest request;
  qsizetype bodyLength = 0;  // from Content-Length
  bool closeAfter = false;   // the client asked to close, or spoke HTTP/1.0 without keep-alive
  int status = 0;            // the refusal (400, 411, 413, 431, 505); 0 for a good head
  QByteArray message;        // the refusal's text
};

// Reads a request line in origin or absolute form and its header fields. Folded lines, names that
// are no token, values with a CR or NUL, a transfer coding, conflicting or malformed lengths and
// bodies over `maxBodyBytes` are refused, as are more than `maxHeaderCount` lines after the
// request line.
RequestHead readRequestHead(QByteArrayView text, int maxHeaderCount, qsizetype maxBodyBytes);
