/*
 * Runs WebSocket framing over an already opened TCP or TLS socket. _readAvailable feeds the
 * socket's bytes into _codec in bounded slices, and whole messages go to _onMessage. That method
 * queues text and binary messages and handles ping and close. nextMessage then hands queued
 * messages to coroutines. Coroutines in nextMessage, waitForDrain and close sleep on the shared
 * _wake, which reads, writes, disconnects and the destructor fire. _closeSent, _closeReceived and
 * _error carry the closing state between the socket's signal handlers and the callers.
 */
#include "studio/phone/relay_socket.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>

namespace {

// Each outgoing frame gets a fresh four-byte mask, taken from one 32-bit word of the system
// generator.
std::array<quint8, 4> newMask() {
  const quint32 word = QRandomGenerator::system()->generate();
  return {quint8(word), quint8(word >> 8), quint8(word >> 16), quint8(word >> 24)};
}

constexpr qint64 kSocketReadBuffer = 1024 * 1024;
// Reading in slices of 256 KiB lets the queue limit be checked between slices rather than after
// everything buffered has been read.
constexpr qint64 kReadSlice = 256 * 1024;

}  // namespace

RelaySocket::RelaySocket(std::unique_ptr<QTcpSocket> socket, QByteArray alreadyRead,
                         QObject *parent)
    : QObject(parent), _socket(std::move(socket)), _codec(maxMessageSize) {
  // The unique_ptr owns the socket, so any Qt parent is dropped to avoid a second deletion.
  _socket->setParent(nullptr);
  // A bounded read buffer lets TCP itself hold the relay back while messages wait to be taken.
  _socket->setReadBufferSize(kSocketReadBuffer);
  _closeTimer.setSingleShot(true);
  // If the closing handshake outlasts closeLimit, the connection is cut.
  connect(&_closeTimer, &QTimer::timeout, this, [this] { _socket->abort(); });
  connect(_socket.get(), &QTcpSocket::readyRead, this, &RelaySocket::_readAvailable);
  // Write progress wakes waitForDrain. For TLS, the encrypted-bytes signal is also connected,
  // because encrypted output drains separately.
  connect(_socket.get(), &QTcpSocket::bytesWritten, _wake.get(), &Wakeup::fired);
  if (auto *ssl = qobject_cast<QSslSocket *>(_socket.get()))
    connect(ssl, &QSslSocket::encryptedBytesWritten, _wake.get(), &Wakeup::fired);
  connect(_socket.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
    // Only the first error is kept. No error is recorded after a completed two-way close, or when
    // the relay simply closed; the disconnected handler covers that case.
    if (_error.isEmpty() && !(_closeSent && _closeReceived) &&
        e != QAbstractSocket::RemoteHostClosedError)
      _error = _socket->errorString();
  });
  connect(_socket.get(), &QTcpSocket::disconnected, this, [this] {
    _closeTimer.stop();
    if (_error.isEmpty() && !_closeReceived && !_closeSent)
      _error = QStringLiteral("connection closed by the relay");
    // Bytes still buffered are parsed before the waiters wake, so messages that arrived before the
    // disconnect are not lost.
    _readAvailable();
    emit _wake->fired();
  });
  // Bytes that came in right after the opening answer are parsed first, ahead of anything the
  // socket delivers later.
  _codec.feed(alreadyRead);
  _readAvailable();
}

RelaySocket::~RelaySocket() {
  // Whoever still waits on this socket wakes up and finds it gone.
  emit _wake->fired();
  if (_socket) {
    // The socket is disconnected from this object before it is aborted, so abort's signals cannot
    // reach handlers that capture a dying this.
    _socket->disconnect(this);
    _socket->abort();
  }
}

bool RelaySocket::isOpen() const {
  return !_closeSent && _socket->state() == QAbstractSocket::ConnectedState;
}

bool RelaySocket::_receivingDone() const {
  return _codec.failed() || _closeReceived ||
         (_socket->state() == QAbstractSocket::UnconnectedState && _socket->bytesAvailable() == 0);
}

void RelaySocket::_readAvailable() {
  while (true) {
    while (_codec.hasMessage()) _onMessage(_codec.takeMessage());
    if (_codec.failed()) {
      if (_error.isEmpty()) _error = QStringLiteral("protocol error: ") + _codec.failureText();
      // On a codec failure, the codec's close code is sent, once, before disconnecting.
      if (!_closeSent) _sendClose(_codec.failureCode());
      _socket->disconnectFromHost();
      break;
    }
    // Reading pauses when a close has arrived, when queued messages reach readAheadLimit, or when
    // nothing is buffered. nextMessage restarts it.
    if (_closeReceived || _queuedBytes >= readAheadLimit || _socket->bytesAvailable() <= 0) break;
    _codec.feed(_socket->read(kReadSlice));
  }
  emit _wake->fired();
}

void RelaySocket::_onMessage(WebSocketFrameCodec::Message m) {
  using Kind = WebSocketFrameCodec::Message::Kind;
  switch (m.kind) {
    case Kind::text:
    case Kind::binary:
      _queuedBytes += m.payload.size();
      // Only text and binary messages count toward _queuedBytes, which nextMessage reduces again.
      _queue.push_back({m.kind == Kind::binary, std::move(m.payload)});
      break;
    case Kind::ping:
      // A ping is answered with the same payload, unless our close is already out.
      if (!_closeSent) _sendFrame(WebSocketFrameCodec::Opcode::pong, m.payload);
      break;
    case Kind::pong:
      break;
    case Kind::close:
      _closeReceived = true;
      // Answer with the same code (none when the relay gave none), then end the connection
      // once the answer is out.
      if (!_closeSent) {
        _closeSent = true;
        _sendFrame(
            WebSocketFrameCodec::Opcode::close,
            m.closeCode == 1005 ? QByteArray() : WebSocketFrameCodec::closePayload(m.closeCode));
      }
      // Codes 1000 (normal) and 1001 (going away) are clean closes. Any other code is reported as
      // the error.
      if (m.closeCode != 1000 && m.closeCode != 1001 && _error.isEmpty())
        _error = QStringLiteral("closed by the relay (%1)").arg(m.closeCode);
      _socket->disconnectFromHost();
      _closeTimer.start(closeLimit);
      break;
  }
}

QCoro::Task<std::optional<RelaySocket::Message>> RelaySocket::nextMessage() {
  QPointer<RelaySocket> self(this);
  const std::shared_ptr<Wakeup> wake = _wake;
  while (true) {
    // The socket may be destroyed while this coroutine is suspended. The copied _wake keeps the
    // awaited object alive, and self shows that the socket is gone.
    if (!self) co_return std::nullopt;
    if (!_queue.empty()) {
      Message m = std::move(_queue.front());
      _queue.pop_front();
      _queuedBytes -= m.data.size();
      // Reading may have paused for this message.
      if (_socket->bytesAvailable() > 0 && _queuedBytes < readAheadLimit)
        QMetaObject::invokeMethod(this, &RelaySocket::_readAvailable, Qt::QueuedConnection);
      co_return m;
    }
    if (_receivingDone()) co_return std::nullopt;
    co_await wake->next();
  }
}

bool RelaySocket::_sendFrame(WebSocketFrameCodec::Opcode opcode, QByteArrayView payload) {
  if (_socket->state() != QAbstractSocket::ConnectedState) return false;
  const QByteArray frame = WebSocketFrameCodec::encodeFrame(opcode, payload, newMask());
  // True only when the socket accepted the whole frame.
  return _socket->write(frame) == frame.size();
}

void RelaySocket::_sendClose(quint16 code, const QString &reason) {
  // _closeSent is set even if the frame cannot be written, so isOpen turns false at once.
  _closeSent = true;
  _sendFrame(WebSocketFrameCodec::Opcode::close, WebSocketFrameCodec::closePayload(code, reason));
  _closeTimer.start(closeLimit);
}

bool RelaySocket::sendText(const QString &text) {
  return isOpen() && _sendFrame(WebSocketFrameCodec::Opcode::text, text.toUtf8());
}

bool RelaySocket::sendBinary(QByteArrayView bytes) {
  return isOpen() && _sendFrame(WebSocketFrameCodec::Opcode::binary, bytes);
}

qint64 RelaySocket::bytesToWrite() const {
  qint64 n = _socket->bytesToWrite();
  // For TLS, the bytes still waiting to be encrypted and the bytes already encrypted are both
  // counted.
  if (auto *ssl = qobject_cast<QSslSocket *>(_socket.get())) n += ssl->encryptedBytesToWrite();
  return n;
}

QCoro::Task<bool> RelaySocket::waitForDrain(qint64 atMost, std::chrono::milliseconds limit) {
  QPointer<RelaySocket> self(this);
  const std::function<bool()> drained = [self, atMost] {
    return !self || !self->isOpen() || self->bytesToWrite() <= atMost;
  };
  // The limit counts from the last progress, so a slow but moving relay is never cut.
  qint64 waiting = bytesToWrite();
  while (true) {
    const bool done = co_await waitUntil(_wake, drained, limit);
    if (!self) co_return false;
    if (done) break;
    const qint64 now = bytesToWrite();
    // Any decrease restarts the wait with the full limit. Only a stretch of `limit` with no
    // progress cuts the connection.
    if (now < waiting) {
      waiting = now;
      continue;
    }
    if (_error.isEmpty()) _error = QStringLiteral("the relay stopped taking data");
    _socket->abort();
    emit _wake->fired();
    co_return false;
  }
  co_return self &&isOpen();
}

QCoro::Task<> RelaySocket::close(quint16 code) {
  QPointer<RelaySocket> self(this);
  // A close frame is sent only when none has gone out yet. The abort at the end runs even when the
  // wait times out.
  if (_socket->state() == QAbstractSocket::ConnectedState && !_closeSent) _sendClose(code);
  const std::function<bool()> ended = [self] {
    return !self || self->_socket->state() == QAbstractSocket::UnconnectedState;
  };
  co_await waitUntil(_wake, ended, closeLimit);
  if (self) _socket->abort();
}
