#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

#include "devstack_options.h"
#include "http_request.h"
#include "http_response.h"

class QTcpSocket;
class WebSocketConnection;

// The phone-link relay: rooms in which one computer ("pc", signed in to the service) and one
// phone meet over WebSockets at /ws/<room>. Messages pass between the two unchanged and in
// order; the computer hears "peer-joined" and "peer-left". When one side reads slowly the relay
// stops reading from the other instead of queueing without bound.
class Relay : public QObject {
  Q_OBJECT

 public:
  using TokenCheck = std::function<std::optional<qint64>(const QByteArray &token)>;
  using Printer = std::function<void(const QString &line)>;

  static constexpr qsizetype maxMessageBytes = 1024 * 1024;
  // Reading from a sender stops while its receiver has more than this waiting to be written,
  // and starts again below the low mark.
  static constexpr qint64 highWaterBytes = 1024 * 1024;
  static constexpr qint64 lowWaterBytes = 256 * 1024;
  static constexpr int maxRooms = 2000;

  Relay(TokenCheck tokenCheck, const DevstackOptions &options, Printer print,
        QObject *parent = nullptr);

  // A WebSocket opening at /ws/<room>: refuses it with an answer, or takes the socket.
  std::optional<HttpResponse> upgrade(const HttpRequest &request, QTcpSocket *socket,
                                      const QByteArray &leftover);
  // The phone page (/r/<room>) and its files (/r/assets/...).
  HttpResponse phonePage(const HttpRequest &request);
  static bool isRoomId(const QString &text);
  int roomCount() const { return int(_rooms.size()); }

 private:
  struct Room {
    QString id;
    QPointer<WebSocketConnection> pc;
    QPointer<WebSocketConnection> phone;
    std::optional<qint64> pcUser;  // the first computer's user; later ones must match
    QElapsedTimer lastActivity;
    // Opened by a phone, and no computer has come yet: such a room closes after a short wait.
    bool waitingForPc = false;
    QElapsedTimer opened;
  };
  enum class Role { pc, phone };

  void join(Room &room, Role role, WebSocketConnection *connection);
  void leave(const QString &roomId, WebSocketConnection *connection);
  void forward(const QString &roomId, WebSocketConnection *from, const QByteArray &message,
               bool text);
  void drained(const QString &roomId, WebSocketConnection *receiver);
  void sweepIdleRooms();
  void sweepPhoneRooms();
  static QString shortId(const QString &roomId) { return roomId.left(6); }

  TokenCheck _tokenCheck;
  const DevstackOptions &_options;
  Printer _print;
  QHash<QString, Room> _rooms;
  QTimer _sweep;
};
