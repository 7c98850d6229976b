/*
 * Builds the relay addresses for a room from one relay base: a random room id, the page the phone
 * opens, and the room's WebSocket URL.
 */
#include "studio/phone/relay_urls.h"

#include <QRandomGenerator>

#include <array>

QString newRoomId() {
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  // The 16 random bytes are hex-encoded, giving 32 characters.
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char *>(words.data()), 16).toHex());
}

QString phonePageUrl(const QString &relayBase, const QString &roomId) {
  return relayBase + QStringLiteral("/r/") + roomId;
}

QUrl relaySocketUri(const QString &relayBase, const QString &roomId, const QString &role,
                    const std::optional<QString> &token) {
  const QUrl base(relayBase);
  QUrl uri;
  uri.setScheme(base.scheme().compare(u"http", Qt::CaseInsensitive) == 0 ? QStringLiteral("ws")
                                                                           : QStringLiteral("wss"));
  uri.setHost(base.host());
  if (base.port() != -1) uri.setPort(base.port());
  uri.setPath(QStringLiteral("/ws/") + roomId);
  // Values are percent-encoded in full, so a token holding "&", "+" or "=" arrives intact.
  QByteArray query = "role=" + QUrl::toPercentEncoding(role);
  if (token) query += "&token=" + QUrl::toPercentEncoding(*token);
  // StrictMode keeps the query exactly as it was percent-encoded above.
  uri.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  return uri;
}
