/*
 * Implements the relay with two servers in series: the TCP server takes each connection and reads
 * its opening request, then answers a non-room path with 404, answers a refused computer opening
 * with the configured status, or hands the socket to the WebSocket server. Each accepted WebSocket
 * is filed into a room by path and role, and a newer socket for the same role aborts the older
 * one. Messages are passed to the other role's socket, looked up when each message arrives. Every
 * opening, refused or accepted, is appended to the attempts list.
 */
#include "room_relay.h"

#include <QTcpSocket>
#include <QUrlQuery>

namespace {

struct Target {
  QString room;
  QString role;
  QString token;
};

Target parseTarget(const QUrl &url) {
  const QUrlQuery q(url);
  const QString path = url.path();
  // "/ws/abc?role=pc" gives room "abc", role "pc"; any path without the "/ws/" prefix gives an
  // empty room, which the connection handler answers with 404.
  return {path.startsWith(QLatin1String("/ws/")) ? path.mid(4) : QString(),
          q.queryItemValue(QStringLiteral("role"), QUrl::FullyDecoded),
          q.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded)};
}

}  // namespace

RoomRelay::RoomRelay() {
  connect(&_tcp, &QTcpServer::newConnection, this, &RoomRelay::_onTcpConnection);
  connect(&_ws, &QWebSocketServer::newConnection, this, &RoomRelay::_onWebSocket);
}

RoomRelay::~RoomRelay() { dropAll(); }

QString RoomRelay::start(const QHostAddress &address) {
  _tcp.listen(address);
  return base();
}

QString RoomRelay::base() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(_tcp.serverPort());
}

int RoomRelay::openSockets() const {
  int n = 0;
  // QPointer goes null once a socket is deleted, so sockets removed by deleteLater stop counting.
  for (const Room &r : _rooms) n += (r.pc ? 1 : 0) + (r.phone ? 1 : 0);
  return n;
}

void RoomRelay::dropAll() {
  for (Room &r : _rooms) {
    if (r.pc) r.pc->abort();
    if (r.phone) r.phone->abort();
  }
}

// Looks at the opening request before the WebSocket server sees it, so that a refusal can be
// answered with a plain HTTP status.
void RoomRelay::_onTcpConnection() {
  while (QTcpSocket *s = _tcp.nextPendingConnection()) {
    connect(s, &QTcpSocket::readyRead, this, [this, s] {
      // peek leaves the bytes in the socket, so the WebSocket server can still read the whole
      // request after the handoff; until the blank line arrives the handler just waits for more.
      const QByteArray head = s->peek(16384);
      if (!head.contains("\r\n\r\n")) return;
      // Detaches this handler so later readyRead signals do not run the check again on a socket
      // now owned elsewhere.
      s->disconnect(this);
      const QByteArray requestLine = head.left(head.indexOf("\r\n"));
      // A request line such as "GET /ws/r?role=pc HTTP/1.1" split on spaces puts the target at
      // index 1.
      const Target t = parseTarget(QUrl(QString::fromLatin1(requestLine.split(' ').value(1))));
      if (t.room.isEmpty()) {
        // Not a room (a browser asking for its favicon, for example).
        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        return;
      }
      // Only computer openings are refused; refuseNext(2) refuses two, then the count reaches zero
      // and openings pass again.
      if (t.role == u"pc" && _refuseCount > 0) {
        --_refuseCount;
        _attempts.append({t.room, t.role, t.token, _refuseStatus});
        s->write("HTTP/1.1 " + QByteArray::number(_refuseStatus) +
                 " Refused\r\nContent-Length: 7\r\nConnection: close\r\n\r\nrefused");
        s->disconnectFromHost();
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        return;
      }
      _ws.handleConnection(s);
    });
  }
}

void RoomRelay::_onWebSocket() {
  while (QWebSocket *ws = _ws.nextPendingConnection()) {
    const Target t = parseTarget(ws->requestUrl());
    _attempts.append({t.room, t.role, t.token, 101});
    Room &room = _rooms[t.room];
    const bool isPc = t.role == u"pc";
    QPointer<QWebSocket> &slot = isPc ? room.pc : room.phone;
    // A second socket for the same role replaces the first, which is cut off.
    if (slot) slot->abort();
    slot = ws;
    const QString roomId = t.room;
    // Looked up per message, so a peer that joins later still receives, and a missing peer gives
    // null and the message is dropped.
    auto other = [this, roomId, isPc]() -> QWebSocket * {
      const Room &r = _rooms[roomId];
      return isPc ? r.phone.data() : r.pc.data();
    };
    connect(ws, &QWebSocket::textMessageReceived, this, [this, other](const QString &text) {
      _bytesRelayed += text.size();
      if (QWebSocket *o = other()) o->sendTextMessage(text);
    });
    connect(ws, &QWebSocket::binaryMessageReceived, this, [this, other](const QByteArray &bytes) {
      _bytesRelayed += bytes.size();
      if (QWebSocket *o = other()) o->sendBinaryMessage(bytes);
    });
    connect(ws, &QWebSocket::disconnected, this, [this, ws, roomId, isPc] {
      Room &r = _rooms[roomId];
      // Only the phone's departure is announced, and only while it is still the room's phone
      // socket and a computer is present.
      if (!isPc && r.phone == ws && r.pc)
        r.pc->sendTextMessage(QStringLiteral("{\"type\":\"peer-left\"}"));
      ws->deleteLater();
    });
    // Sent whenever this socket completes the pair, whichever side joined first.
    if (room.pc && room.phone)
      room.pc->sendTextMessage(QStringLiteral("{\"type\":\"peer-joined\"}"));
  }
}
