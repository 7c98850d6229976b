#include "platform/loopback_request.h"

QNetworkRequest loopbackAwareRequest(const QUrl &url) {
  const QString host = url.host().toLower();
  if (host != QLatin1String("localhost") && !host.endsWith(QLatin1String(".localhost")))
    return QNetworkRequest(url);
  QUrl loopback = url;
  loopback.setHost(QStringLiteral("127.0.0.1"));
  QNetworkRequest request(loopback);
  QByteArray hostHeader = url.host(QUrl::FullyEncoded).toUtf8();
  // Port -1 means the URL named none, so the header then holds the bare host.
  if (url.port() != -1) hostHeader += ':' + QByteArray::number(url.port());
  request.setRawHeader("Host", hostHeader);
  return request;
}
