#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <deque>

// The client side of the WebSocket framing (RFC 6455): builds masked frames for the server and
// reads the server's unmasked frames, in pieces of any size, into whole messages. Pings, pongs and
// the close frame come out as messages of their own; fragmented messages come out whole. Input
// that breaks the protocol stops the reader with the close code to send back. No extension is
// ever negotiated, so reserved bits are errors.
class WebSocketFrameCodec {
 public:
  enum class Opcode : quint8 { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

  struct Message {
    enum class Kind { text, binary, ping, pong, close };
    Kind kind = Kind::binary;
    QByteArray payload;       // text messages as UTF-8 (checked); control payloads as sent
    quint16 closeCode = 0;    // close: the code, 1005 when the frame held none
    QString closeReason;      // close: the reason text
  };

  // Close codes for a protocol failure.
  static constexpr quint16 protocolError = 1002;
  static constexpr quint16 invalidPayload = 1007;
  static constexpr quint16 messageTooBig = 1009;

  explicit WebSocketFrameCodec(qint64 maxMessageSize = 64 * 1024 * 1024);

  // One complete frame as a client sends it: FIN set (unless `fin` is false), masked with `mask`.
  static QByteArray encodeFrame(Opcode opcode, QByteArrayView payload, std::array<quint8, 4> mask,
                                bool fin = true);
  // XORs `size` bytes with the mask, `offset` being the position of data[0] in the payload.
  static void applyMask(char *data, qint64 size, std::array<quint8, 4> mask, qint64 offset = 0);
  // The payload of a close frame: the code in network order and the UTF-8 reason.
  static QByteArray closePayload(quint16 code, const QString &reason = {});

  // Reads the next bytes from the server. After a failure or a close frame, further input is
  // ignored.
  void feed(QByteArrayView bytes);

  bool hasMessage() const { return !_messages.empty(); }
  Message takeMessage();
  // Bytes of the messages waiting to be taken.
  qint64 queuedBytes() const { return _queuedBytes; }

  bool failed() const { return _failureCode != 0; }
  quint16 failureCode() const { return _failureCode; }
  QString failureText() const { return _failureText; }
  // A close frame was read; nothing more comes from the server.
  bool closeReceived() const { return _closeReceived; }

 private:
  void fail(quint16 code, const char *text);
  bool startFrame();
  void finishFrame();
  void push(Message m);

  qint64 _maxMessageSize;
  // The frame being read.
  std::array<quint8, 14> _header{};
  int _headerHave = 0;
  bool _inPayload = false;
  bool _fin = false;
  quint8 _opcode = 0;
  quint64 _payloadLeft = 0;
  QByteArray _control;  // payload of the control frame being read
  // The data message being assembled from its fragments.
  bool _inMessage = false;
  quint8 _messageOpcode = 0;
  QByteArray _message;

  std::deque<Message> _messages;
  qint64 _queuedBytes = 0;
  quint16 _failureCode = 0;
  QString _failureText;
  bool _closeReceived = false;
};
