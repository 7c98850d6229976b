#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QUrl>

// One HTTP answer. The server adds Content-Length, Connection and Date itself.
class HttpResponse {
 public:
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  static HttpResponse json(int status, const QJsonObject &object);
  // {"success": false, "message": message} with the given status.
  static HttpResponse jsonError(int status, const QString &message);
  static HttpResponse html(int status, const QByteArray &page);
  static HttpResponse text(int status, const QByteArray &text);
  static HttpResponse bytes(int status, const QByteArray &body, const QByteArray &contentType);
  static HttpResponse redirect(const QUrl &location);

  HttpResponse &setHeader(const QByteArray &name, const QByteArray &value);
  HttpResponse &addHeader(const QByteArray &name, const QByteArray &value);
  QByteArray header(QByteArrayView name) const;

  static QByteArray reasonPhrase(int status);
};
