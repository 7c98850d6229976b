/*
 * Builds HttpResponse values through static factories that set status, body and content type, plus
 * chainable header setters. HttpConnection writes the status line from reasonPhrase and adds the
 * length and connection headers itself.
 */
#include "http_response.h"

#include <QJsonDocument>

HttpResponse HttpResponse::json(int status, const QJsonObject &object) {
  // JSON answers are marked no-store so clients and caches do not keep them.
  return bytes(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json")
      .setHeader("cache-control", "no-store");
}

HttpResponse HttpResponse::jsonError(int status, const QString &message) {
  return json(status, {{"success", false}, {"message", message}});
}

HttpResponse HttpResponse::html(int status, const QByteArray &page) {
  return bytes(status, page, "text/html; charset=utf-8");
}

HttpResponse HttpResponse::text(int status, const QByteArray &text) {
  return bytes(status, text, "text/plain; charset=utf-8");
}

HttpResponse HttpResponse::bytes(int status, const QByteArray &body,
                                 const QByteArray &contentType) {
  HttpResponse r;
  r.status = status;
  r.body = body;
  r.headers.append(qMakePair(QByteArray("content-type"), contentType));
  return r;
}

// A redirect has a 302 status and an empty body; the location is written percent-encoded.
HttpResponse HttpResponse::redirect(const QUrl &location) {
  HttpResponse r;
  r.status = 302;
  r.headers.append(qMakePair(QByteArray("location"), location.toEncoded()));
  r.headers.append(qMakePair(QByteArray("cache-control"), QByteArray("no-store")));
  return r;
}

// Replaces the value of the first header whose name matches without case, or appends one.
// addHeader always appends, so a name can repeat.
HttpResponse &HttpResponse::setHeader(const QByteArray &name, const QByteArray &value) {
  for (auto &h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
      h.second = value;
      return *this;
    }
  }
  headers.append(qMakePair(name, value));
  return *this;
}

HttpResponse &HttpResponse::addHeader(const QByteArray &name, const QByteArray &value) {
  headers.append(qMakePair(name, value));
  return *this;
}

// Returns the first matching header, or empty.
QByteArray HttpResponse::header(QByteArrayView name) const {
  for (const auto &h : headers)
    if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

// Unknown codes get the generic phrase "Status".
QByteArray HttpResponse::reasonPhrase(int status) {
  switch (status) {
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Content";
    case 426:
      return "Upgrade Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Status";
  }
}
