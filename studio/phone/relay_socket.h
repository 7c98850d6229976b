#pragma once

#include "platform/wakeup.h"
#include "studio/phone/websocket_frame_codec.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// An open WebSocket to the relay on a connection whose opening we made ourselves (see
// connectRelaySocket): masked client frames out, whole messages in. Pings from the relay are
// answered, fragmented messages are joined, and a close from either side ends in the closing
// handshake. Incoming messages are read only as fast as they are taken, so a slow reader holds
// the relay back instead of filling memory.
class RelaySocket : public QObject {
  Q_OBJECT

 public:
  struct Message {
    bool binary = false;
    QByteArray data;  // a text message as UTF-8
    QString text() const { return QString::fromUtf8(data); }
  };

  // Limits of the connection; tests shorten or lower them.
  static inline std::chrono::milliseconds connectLimit{std::chrono::seconds(20)};
  static inline std::chrono::milliseconds answerLimit{std::chrono::seconds(20)};
  // How long a closing handshake may take before the connection is cut.
  static inline std::chrono::milliseconds closeLimit{std::chrono::seconds(3)};
  // The relay forwards nothing larger, so a larger message is refused (close code 1009) rather
  // than gathered in memory.
  static inline qint64 maxMessageSize = 1024 * 1024;
  // Bytes of received messages that may wait to be taken before reading pauses.
  static inline qint64 readAheadLimit = 4 * 1024 * 1024;

  // Takes over `socket` right after the opening answer; `alreadyRead` holds what came after it.
  RelaySocket(std::unique_ptr<QTcpSocket> socket, QByteArray alreadyRead,
              QObject *parent = nullptr);
  ~RelaySocket() override;

  // Messages may still be sent (no close frame sent yet and the connection stands).
  bool isOpen() const;
  // The next text or binary message; none once the socket closed and every message was taken.
  QCoro::Task<std::optional<Message>> nextMessage();

  bool sendText(const QString &text);
  bool sendBinary(QByteArrayView bytes);
  // Bytes given to send that have not gone out yet.
  qint64 bytesToWrite() const;
  // Waits until at most `atMost` bytes wait to go out; false when the socket closed first. A
  // peer that takes nothing for `limit` counts as lost: the connection is cut, which ends
  // nextMessage() with an error.
  QCoro::Task<bool> waitForDrain(qint64 atMost, std::chrono::milliseconds limit);

  // Sends a close frame and waits (at most closeLimit) for the connection to end.
  QCoro::Task<> close(quint16 code = 1000);
  // Why the socket ended, when that was not a clean closing handshake; empty otherwise.
  QString errorText() const { return _error; }

 private:
  void _readAvailable();
  void _onMessage(WebSocketFrameCodec::Message m);
  bool _sendFrame(WebSocketFrameCodec::Opcode opcode, QByteArrayView payload);
  void _sendClose(quint16 code, const QString &reason = {});
  bool _receivingDone() const;

  std::unique_ptr<QTcpSocket> _socket;
  WebSocketFrameCodec _codec;
  std::deque<Message> _queue;
  qint64 _queuedBytes = 0;
  bool _closeSent = false;
  bool _closeReceived = false;
  QString _error;
  std::shared_ptr<Wakeup> _wake = std::make_shared<Wakeup>();
  QTimer _closeTimer;
};
