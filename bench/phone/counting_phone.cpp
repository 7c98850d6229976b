/*
 * The same counting phone as BlockingPhone, but driven by QWebSocket signals on the thread that
 * owns the object, so it needs no reader thread or mutex. Text messages record the first offer's
 * id and file-end, and binary messages add their size to the byte count.
 */
#include "counting_phone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

CountingPhone::CountingPhone() {
  connect(&_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = m.value(QLatin1String("type")).toString();
    // Later offers are ignored; firstOfferedId is written before offered turns true.
    if (type == u"offer" && !offered) {
      firstOfferedId = m.value(QLatin1String("files")).toArray().first().toObject().value(QLatin1String("id")).toString();
      offered = true;
    } else if (type == u"file-end") {
      fileEnded = true;
    }
  });
  connect(&_socket, &QWebSocket::binaryMessageReceived, this,
          [this](const QByteArray &b) { bytes += b.size(); });
}

void CountingPhone::join(const QString &relayBase, const QString &room) {
  QUrl url(relayBase);
  url.setScheme(QStringLiteral("ws"));
  url.setPath(QStringLiteral("/ws/") + room);
  url.setQuery(QStringLiteral("role=phone"));
  _socket.open(url);
}

void CountingPhone::get(const QString &id) {
  fileEnded = false;
  bytes = 0;
  _socket.sendTextMessage(QStringLiteral("{\"type\":\"get\",\"id\":\"%1\"}").arg(id));
}
