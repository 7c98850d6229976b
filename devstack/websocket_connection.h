#pragma once

#include <QByteArray>
#include <QObject>

#include <optional>

class HttpRequest;
class QTcpSocket;

// The server side of one RFC 6455 WebSocket on an accepted socket: unmasks and reassembles the
// client's frames into messages (at most `maxMessageBytes` each), answers pings, validates text
// as UTF-8, and closes the connection with the matching status code on any protocol error.
// Reading can be paused, which leaves further bytes in the kernel and so slows the sender down.
class WebSocketConnection : public QObject {
  Q_OBJECT

 public:
  // Bytes that may wait to be written to a peer. A peer that lets more pile up (it sends, for
  // example pings, and never reads the answers) is closed with 1008.
  static constexpr qint64 maxQueuedBytes = 8 * 1024 * 1024;

  // The Sec-WebSocket-Accept value for a valid opening handshake, or nothing.
  static std::optional<QByteArray> acceptValue(const HttpRequest &request);
  // Writes the 101 answer and returns the connection, which owns the socket from then on.
  static WebSocketConnection *accept(QTcpSocket *socket, const QByteArray &acceptValue,
                                     const QByteArray &leftover, qsizetype maxMessageBytes,
                                     QObject *parent);

  void sendText(const QByteArray &utf8);
  void sendBinary(const QByteArray &data);
  // Sends a close frame and ends the connection once it is written.
  void close(quint16 code, const QByteArray &reason = {});
  void setReadingPaused(bool paused);
  bool readingPaused() const { return _paused; }
  qint64 bytesToWrite() const;
  bool isOpen() const { return _open; }

 signals:
  void textReceived(const QByteArray &utf8);
  void binaryReceived(const QByteArray &data);
  void bytesWritten();
  // Emitted once, when the connection is over for whatever reason.
  void closed();

 private:
  WebSocketConnection(QTcpSocket *socket, qsizetype maxMessageBytes, QObject *parent);
  void onReadyRead();
  void parseFrames();
  void sendFrame(quint8 opcode, const QByteArray &payload);
  void fail(quint16 code, const QByteArray &reason);
  void finish();

  QTcpSocket *_socket;
  qsizetype _maxMessage;
  QByteArray _in;
  qsizetype _inPos = 0;
  QByteArray _message;
  int _messageOpcode = 0;  // 0: no message in progress
  bool _paused = false;
  bool _open = true;
  bool _closeSent = false;
  bool _finished = false;
  bool _parsing = false;
};
