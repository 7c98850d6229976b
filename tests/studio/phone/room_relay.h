#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

// A small stand-in for the phone-link relay, built on Qt's WebSocket server: rooms at
// /ws/<room>?role=pc|phone&token=..., "peer-joined" and "peer-left" for the computer, every text
// and binary message passed to the other side. It can refuse openings with an HTTP status and
// drop every connection, to play the faults of a real relay.
class RoomRelay : public QObject {
  Q_OBJECT

 public:
  struct Attempt {
    QString room;
    QString role;
    QString token;
    int status = 101;  // what the relay answered
  };

  RoomRelay();
  ~RoomRelay() override;

  // Listens on a free loopback port (or a free port of `address`); answers the base URL
  // "http://127.0.0.1:<port>".
  QString start(const QHostAddress &address = QHostAddress::LocalHost);
  quint16 port() const { return _tcp.serverPort(); }
  QString base() const;

  // The next `count` openings by a computer are answered with `status` instead of 101.
  void refuseNext(int count, int status = 403) {
    _refuseCount = count;
    _refuseStatus = status;
  }
  // Cuts every open connection at once, as a relay that goes down.
  void dropAll();

  const QList<Attempt> &attempts() const { return _attempts; }
  int openSockets() const;
  qint64 bytesRelayed() const { return _bytesRelayed; }

 private:
  struct Room {
    QPointer<QWebSocket> pc;
    QPointer<QWebSocket> phone;
  };
  void _onTcpConnection();
  void _onWebSocket();

  QTcpServer _tcp;
  QWebSocketServer _ws{QStringLiteral("relay"), QWebSocketServer::NonSecureMode};
  QHash<QString, Room> _rooms;
  QList<Attempt> _attempts;
  int _refuseCount = 0;
  int _refuseStatus = 403;
  qint64 _bytesRelayed = 0;
};
