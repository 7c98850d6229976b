#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

// A WebSocket client written frame by frame, for sending what a well-behaved client never
// sends (unmasked frames, reserved bits, oversize lengths) and for reading slowly on purpose.
class RawWebSocket {
 public:
  struct Frame {
    bool fin = true;
    quint8 opcode = 0;
    QByteArray payload;
  };

  // Opens the socket and performs the opening handshake; answers the HTTP status (101 on success).
  int open(quint16 port, const QByteArray &target);
  void sendFrame(quint8 opcode, const QByteArray &payload, bool fin = true, bool masked = true,
                 quint8 reservedBits = 0);
  // Only the frame head, announcing `length` bytes that never come.
  void sendHeadOnly(quint8 opcode, quint64 length);
  // Frames complete so far (reads what the socket has).
  QList<Frame> takeFrames();
  // The close code sent by the server, once its close frame arrived; 0 before.
  int closeCode() const { return _closeCode; }
  QTcpSocket &socket() { return _socket; }
  void pump();

 private:
  QTcpSocket _socket;
  QByteArray _in;
  QList<Frame> _frames;
  int _closeCode = 0;
};
