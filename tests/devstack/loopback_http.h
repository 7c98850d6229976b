#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// A plain HTTP/1.1 client over one blocking loopback socket, so tests control every byte they
// send (Host names, malformed requests) and see the raw answer.
struct HttpAnswer {
  int status = 0;                                // 0: no answer
  QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
  QByteArray body;

  QByteArray header(const QByteArray &lowerName) const;
  QList<QByteArray> headerValues(const QByteArray &lowerName) const;
  QJsonObject json() const;
};

class LoopbackHttp {
 public:
  explicit LoopbackHttp(quint16 port) : _port(port) {}

  // Sends `raw` as is and reads one answer (the connection is closed afterwards).
  HttpAnswer raw(const QByteArray &raw, int timeoutMs = 10'000) const;
  HttpAnswer request(const QByteArray &method, const QByteArray &target,
                     const QList<QPair<QByteArray, QByteArray>> &headers = {},
                     const QByteArray &body = {}, const QByteArray &host = "127.0.0.1") const;
  HttpAnswer get(const QByteArray &target, const QByteArray &token = {}) const;
  HttpAnswer postJson(const QByteArray &target, const QByteArray &body,
                      const QByteArray &token = {}) const;
  // The Host header value for a site name on this port, e.g. "gemini.localhost:4711".
  QByteArray hostFor(const QByteArray &name) const;

 private:
  quint16 _port;
};
