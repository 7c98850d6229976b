#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QWebSocket>

// A phone played by Qt's own WebSocket client: joins a room of the relay and writes down what it
// receives as a transcript ("offer", "file-start:<id>", "bin:<size>", "file-end:<id>", "ping",
// "put-saved:<id>"), keeping the bytes of every file it was sent.
class ScriptedPhone : public QObject {
  Q_OBJECT

 public:
  explicit ScriptedPhone(QObject *parent = nullptr);

  void join(const QString &relayBase, const QString &room);
  bool isJoined() const { return _socket.state() == QAbstractSocket::ConnectedState; }
  void leave() { _socket.close(); }

  void sendJson(const QJsonObject &object);
  void sendRaw(const QString &text) { _socket.sendTextMessage(text); }
  void sendBytes(const QByteArray &bytes) { _socket.sendBinaryMessage(bytes); }

  QStringList transcript;
  QList<QJsonObject> offers;
  QList<QByteArray> rawTexts;
  QHash<QString, QByteArray> files;  // id -> bytes between file-start and file-end
  qint64 bytesReceived = 0;

 signals:
  void fileStarted(const QString &id);
  void fileEnded(const QString &id);

 private:
  QWebSocket _socket;
  QString _currentFile;
};
