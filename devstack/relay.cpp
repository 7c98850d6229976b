#include "relay.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

#include "websocket_connection.h"

namespace {

const QByteArray kPeerJoined = R"({"type":"peer-joined"})";
const QByteArray kPeerLeft = R"({"type":"peer-left"})";

bool isPing(const QByteArray &text) {
  if (text.size() > 64 || !text.contains("ping")) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(text);
  return doc.isObject() && doc.object().value("type").toString() == QLatin1String("ping");
}

HttpResponse refusal(int status, const QByteArray &text) {
  return HttpResponse::text(status, text).setHeader("cache-control", "no-store");
}

}  // namespace

Relay::Relay(TokenCheck tokenCheck, const DevstackOptions &options, Printer print, QObject *parent)
    : QObject(parent),
      _tokenCheck(std::move(tokenCheck)),
      _options(options),
      _print(std::move(print)) {
  _sweep.setInterval(qBound(50, qMin(options.roomIdleMs, options.phoneRoomMs) / 10, 30'000));
  connect(&_sweep, &QTimer::timeout, this, [this] {
    sweepIdleRooms();
    sweepPhoneRooms();
  });
  _sweep.start();
}

bool Relay::isRoomId(const QString &text) {
  static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
  return re.match(text).hasMatch();
}

std::optional<HttpResponse> Relay::upgrade(const HttpRequest &request, QTcpSocket *socket,
                                           const QByteArray &leftover) {
  if (!request.path.startsWith(QLatin1String("/ws/")) || !isRoomId(request.path.mid(4)))
    return refusal(404, "No such room\n");
  const QString roomId = request.path.mid(4);
  const std::optional<QByteArray> accept = WebSocketConnection::acceptValue(request);
  if (!accept) {
    HttpResponse r = refusal(400, "Not a valid WebSocket opening\n");
    if (request.header("sec-websocket-version") != "13") {
      r.status = 426;
      r.setHeader("sec-websocket-version", "13");
    }
    return r;
  }
  const QString roleText = request.query.queryItemValue(QStringLiteral("role"));
  if (roleText != QLatin1String("pc") && roleText != QLatin1String("phone"))
    return refusal(400, "role must be pc or phone\n");
  const Role role = roleText == QLatin1String("pc") ? Role::pc : Role::phone;

  auto it = _rooms.find(roomId);
  std::optional<qint64> user;
  if (role == Role::pc) {
    user = _tokenCheck(
        request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8());
    if (!user) return refusal(403, "The relay does not accept this sign-in\n");
    if (it != _rooms.end() && it->pcUser && *it->pcUser != *user)
      return refusal(403, "This room belongs to another account\n");
  }
  if (it != _rooms.end()) {
    const QPointer<WebSocketConnection> &slot = role == Role::pc ? it->pc : it->phone;
    if (slot && slot->isOpen()) return refusal(409, "This room already has that peer\n");
  } else if (_rooms.size() >= maxRooms) {
    return refusal(503, "Too many rooms\n");
  }

  WebSocketConnection *connection =
      WebSocketConnection::accept(socket, *accept, leftover, maxMessageBytes, this);
  if (it == _rooms.end()) {
    Room room;
    room.id = roomId;
    room.lastActivity.start();
    room.opened.start();
    room.waitingForPc = role == Role::phone;
    it = _rooms.insert(roomId, room);
  }
  if (role == Role::pc && !it->pcUser) it->pcUser = user;
  if (role == Role::pc) it->waitingForPc = false;
  join(*it, role, connection);
  return std::nullopt;
}

void Relay::join(Room &room, Role role, WebSocketConnection *connection) {
  const QString roomId = room.id;
  (role == Role::pc ? room.pc : room.phone) = connection;
  room.lastActivity.restart();
  _print(QStringLiteral("relay: room %1… %2 joined")
             .arg(shortId(roomId), role == Role::pc ? "pc" : "phone"));
  connect(
      connection, &WebSocketConnection::textReceived, this,
      [this, roomId, connection](const QByteArray &m) { forward(roomId, connection, m, true); });
  connect(
      connection, &WebSocketConnection::binaryReceived, this,
      [this, roomId, connection](const QByteArray &m) { forward(roomId, connection, m, false); });
  connect(connection, &WebSocketConnection::bytesWritten, this,
          [this, roomId, connection] { drained(roomId, connection); });
  connect(connection, &WebSocketConnection::closed, this,
          [this, roomId, connection] { leave(roomId, connection); });

  WebSocketConnection *other = role == Role::pc ? room.phone.data() : room.pc.data();
  if (other && other->isOpen()) {
    // Both sides hear that the other one is there; the computer answers with its offer.
    connection->sendText(kPeerJoined);
    other->sendText(kPeerJoined);
  }
}

void Relay::leave(const QString &roomId, WebSocketConnection *connection) {
  auto it = _rooms.find(roomId);
  if (it == _rooms.end()) return;
  Room &room = *it;
  WebSocketConnection *other = nullptr;
  const bool pcLeft = room.pc == connection;
  if (pcLeft) {
    room.pc = nullptr;
    other = room.phone;
  } else if (room.phone == connection) {
    room.phone = nullptr;
    other = room.pc;
  } else {
    return;
  }
  // The room is settled before anything is sent: a send can end the other connection at once,
  // which comes back here.
  if (!room.pc && !room.phone) _rooms.erase(it);
  _print(QStringLiteral("relay: room %1… %2 left").arg(shortId(roomId), pcLeft ? "pc" : "phone"));
  if (other && other->isOpen()) {
    // Nothing is waiting on the side that left any more.
    other->setReadingPaused(false);
    other->sendText(kPeerLeft);
  }
}

void Relay::forward(const QString &roomId, WebSocketConnection *from, const QByteArray &message,
                    bool text) {
  auto it = _rooms.find(roomId);
  if (it == _rooms.end()) return;
  Room &room = *it;
  room.lastActivity.restart();
  if (text && isPing(message)) return;  // keep-alive only; it gets no answer
  WebSocketConnection *to = room.pc == from ? room.phone.data() : room.pc.data();
  if (!to || !to->isOpen()) return;  // no one to hear it
  text ? to->sendText(message) : to->sendBinary(message);
  if (to->bytesToWrite() > highWaterBytes) from->setReadingPaused(true);
}

void Relay::drained(const QString &roomId, WebSocketConnection *receiver) {
  if (receiver->bytesToWrite() > lowWaterBytes) return;
  auto it = _rooms.find(roomId);
  if (it == _rooms.end()) return;
  WebSocketConnection *sender = it->pc == receiver ? it->phone.data() : it->pc.data();
  if (sender && sender->readingPaused()) sender->setReadingPaused(false);
}

void Relay::sweepIdleRooms() {
  QList<QPointer<WebSocketConnection>> toClose;
  for (auto it = _rooms.begin(); it != _rooms.end(); ++it) {
    if (it->lastActivity.elapsed() < _options.roomIdleMs) continue;
    _print(QStringLiteral("relay: room %1… closed after being idle").arg(shortId(it->id)));
    toClose << it->pc << it->phone;
  }
  for (const auto &c : toClose)
    if (c) c->close(1001, "room idle");
}

void Relay::sweepPhoneRooms() {
  QList<QPointer<WebSocketConnection>> toClose;
  for (auto it = _rooms.begin(); it != _rooms.end(); ++it) {
    if (!it->waitingForPc || it->opened.elapsed() < _options.phoneRoomMs) continue;
    _print(QStringLiteral("relay: room %1… closed, no computer came").arg(shortId(it->id)));
    toClose << it->phone;
  }
  for (const auto &c : toClose)
    if (c) c->close(1008, "no computer in this room");
}

HttpResponse Relay::phonePage(const HttpRequest &request) {
  if (request.method != "GET" && request.method != "HEAD")
    return refusal(405, "Method not allowed\n");
  const QString rest = request.path.mid(3);
  static const QHash<QString, QPair<QString, QByteArray>> assets{
      {QStringLiteral("assets/phone.js"),
       {QStringLiteral(":/devstack/phone/phone.js"), "text/javascript; charset=utf-8"}},
      {QStringLiteral("assets/phone.css"),
       {QStringLiteral(":/devstack/phone/phone.css"), "text/css; charset=utf-8"}},
  };
  QString file;
  QByteArray type;
  if (const auto a = assets.constFind(rest); a != assets.cend()) {
    file = a->first;
    type = a->second;
  } else if (isRoomId(rest)) {
    file = QStringLiteral(":/devstack/phone/index.html");
    type = "text/html; charset=utf-8";
  } else {
    return HttpResponse::html(404, "<!doctype html><title>Not found</title><p>No such room.</p>");
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return refusal(500, "Page missing\n");
  return HttpResponse::bytes(200, f.readAll(), type)
      .setHeader("cache-control", "no-store")
      .setHeader("referrer-policy", "no-referrer");
}
