/*
 * Plays the phone side of a room over one WebSocket: it joins as "phone" and logs every text
 * message raw and as a transcript entry. It keeps "offer" messages and gathers binary frames into
 * the file named by the latest "file-start" until its "file-end".
 */
#include "scripted_phone.h"

#include <QJsonArray>
#include <QJsonDocument>

ScriptedPhone::ScriptedPhone(QObject *parent) : QObject(parent) {
  connect(&_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
    rawTexts.append(text.toUtf8());
    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = m.value(QLatin1String("type")).toString();
    const QString id = m.value(QLatin1String("id")).toString();
    if (type == u"offer") {
      offers.append(m);
      transcript.append(QStringLiteral("offer"));
    } else if (type == u"file-start") {
      _currentFile = id;
      // A repeated id starts its file empty again.
      files[id] = {};
      transcript.append(QStringLiteral("file-start:") + id);
      emit fileStarted(id);
    } else if (type == u"file-end") {
      transcript.append(QStringLiteral("file-end:") + id);
      _currentFile.clear();
      emit fileEnded(id);
    } else if (type == u"put-saved") {
      transcript.append(QStringLiteral("put-saved:") + id);
    } else {
      transcript.append(type);
    }
  });
  connect(&_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
    bytesReceived += bytes.size();
    transcript.append(QStringLiteral("bin:%1").arg(bytes.size()));
    // Frames outside a file-start/file-end span are counted in bytesReceived and the transcript
    // but stored nowhere.
    if (!_currentFile.isEmpty()) files[_currentFile] += bytes;
  });
}

void ScriptedPhone::join(const QString &relayBase, const QString &room) {
  QUrl url(relayBase);
  url.setScheme(QStringLiteral("ws"));
  url.setPath(QStringLiteral("/ws/") + room);
  url.setQuery(QStringLiteral("role=phone"));
  _socket.open(url);
}

void ScriptedPhone::sendJson(const QJsonObject &object) {
  _socket.sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}
