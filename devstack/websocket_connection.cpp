/*
 * Implements the server side of a WebSocket. acceptValue checks the opening handshake, and accept
 * writes the 101 answer and wraps the socket. From then on, onReadyRead appends socket bytes to
 * _in, and parseFrames walks complete frames from _inPos, unmasking them and emitting whole
 * messages. Each send writes one unfragmented frame and flushes it. close sends a close frame,
 * disconnects and arms a grace timer; finish emits closed once, whichever of disconnect, close or
 * timer comes first.
 */
#include "websocket_connection.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

#include "http_request.h"

namespace {

// Caps what Qt buffers from the socket, so while reading is paused further data stays in the
// kernel and TCP flow control pushes back on the sender.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// How long a peer gets after our close frame before the socket is aborted.
constexpr int kCloseGraceMs = 3000;

enum Opcode : quint8 {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA
};

// Decodes the whole buffer in one call and only reports whether an invalid sequence was met; the
// decoded text is thrown away.
bool isValidUtf8(const QByteArray &text) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(text);
  Q_UNUSED(decoded);
  return !decoder.hasError();
}

// XORs `size` bytes from `src` with the 4-byte mask into `dst`.
void unmask(char *dst, const char *src, qsizetype size, const unsigned char mask[4]) {
  // The mask is repeated twice into one 64-bit word. Because i advances in steps of 8, byte i is
  // still XORed with mask[i % 4]. memcpy avoids unaligned loads, and the tail loop handles the
  // last 0 to 7 bytes.
  quint64 wide;
  unsigned char m8[8];
  for (int i = 0; i < 8; ++i) m8[i] = mask[i % 4];
  std::memcpy(&wide, m8, 8);
  qsizetype i = 0;
  for (; i + 8 <= size; i += 8) {
    quint64 chunk;
    std::memcpy(&chunk, src + i, 8);
    chunk ^= wide;
    std::memcpy(dst + i, &chunk, 8);
  }
  for (; i < size; ++i) dst[i] = static_cast<char>(src[i] ^ mask[i % 4]);
}

}  // namespace

std::optional<QByteArray> WebSocketConnection::acceptValue(const HttpRequest &request) {
  // A valid handshake must be a GET carrying the upgrade and connection tokens and protocol
  // version 13; anything else gives no value.
  if (request.method != "GET" || !request.headerHasToken("upgrade", "websocket") ||
      !request.headerHasToken("connection", "upgrade") ||
      request.header("sec-websocket-version") != "13")
    return std::nullopt;
  const QByteArray key = request.header("sec-websocket-key");
  // The key must be 16 random bytes in base64, which is exactly 24 characters with padding.
  if (key.size() != 24 || QByteArray::fromBase64(key).size() != 16) return std::nullopt;
  return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                  QCryptographicHash::Sha1)
      .toBase64();
}

WebSocketConnection *WebSocketConnection::accept(QTcpSocket *socket, const QByteArray &acceptValue,
                                                 const QByteArray &leftover,
                                                 qsizetype maxMessageBytes, QObject *parent) {
  socket->write(
      "HTTP/1.1 101 Switching Protocols\r\nupgrade: websocket\r\nconnection: Upgrade\r\n"
      "sec-websocket-accept: " +
      acceptValue + "\r\n\r\n");
  auto *c = new WebSocketConnection(socket, maxMessageBytes, parent);
  // Bytes that came after the handshake in the same read are already frames. Parsing them is
  // deferred to the event loop so the caller can connect the signals first.
  c->_in = leftover;
  if (!leftover.isEmpty()) QTimer::singleShot(0, c, &WebSocketConnection::parseFrames);
  return c;
}

WebSocketConnection::WebSocketConnection(QTcpSocket *socket, qsizetype maxMessageBytes,
                                         QObject *parent)
    : QObject(parent), _socket(socket), _maxMessage(maxMessageBytes) {
  // Reparented, so deleting the connection deletes the socket too.
  socket->setParent(this);
  socket->setReadBufferSize(kReadBufferBytes);
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  connect(socket, &QTcpSocket::readyRead, this, &WebSocketConnection::onReadyRead);
  connect(socket, &QTcpSocket::bytesWritten, this, &WebSocketConnection::bytesWritten);
  // The connection lives until its socket is closed, so that a close frame is written out.
  connect(socket, &QTcpSocket::disconnected, this, [this] {
    finish();
    deleteLater();
  });
  // Data already buffered in the socket would not raise a new readyRead, so it is read on the next
  // turn of the loop.
  if (socket->bytesAvailable() > 0) QTimer::singleShot(0, this, &WebSocketConnection::onReadyRead);
}

qint64 WebSocketConnection::bytesToWrite() const { return _socket->bytesToWrite(); }

void WebSocketConnection::setReadingPaused(bool paused) {
  if (_paused == paused) return;
  _paused = paused;
  // Leftover bytes in our own buffer, and what the socket kept meanwhile, are taken up again.
  if (!paused) QTimer::singleShot(0, this, &WebSocketConnection::onReadyRead);
}

void WebSocketConnection::onReadyRead() {
  // While paused or closed, nothing is taken from the socket, and its capped buffer throttles the
  // peer.
  if (_paused || !_open) return;
  // Unparsed bytes move to the front of the buffer, which keeps its capacity: reallocating or
  // shifting a growing buffer on every read would cost more than the forwarding itself.
  const qsizetype pending = _in.size() - _inPos;
  if (_inPos > 0) {
    if (pending > 0) std::memmove(_in.data(), _in.constData() + _inPos, size_t(pending));
    _in.resize(pending);
    _inPos = 0;
  }
  const qint64 available = _socket->bytesAvailable();
  if (available > 0) {
    if (_in.capacity() < pending + available) _in.reserve(pending + available);
    _in.resize(pending + available);
    const qint64 got = _socket->read(_in.data() + pending, available);
    // read returns -1 on error; qMax then keeps the buffer at just the pending bytes.
    _in.resize(pending + qMax<qint64>(0, got));
  }
  parseFrames();
}

void WebSocketConnection::parseFrames() {
  // A slot connected to a signal emitted below may lead back here. The nested call returns at
  // once, and the outer loop goes on with the same state.
  if (_parsing) return;
  _parsing = true;
  const auto done = qScopeGuard([this] { _parsing = false; });
  while (_open && !_paused) {
    const qsizetype avail = _in.size() - _inPos;
    // Two bytes are the smallest header; with fewer, the loop waits for more data.
    if (avail < 2) break;
    const auto *p = reinterpret_cast<const unsigned char *>(_in.constData() + _inPos);
    const bool fin = p[0] & 0x80;
    const quint8 opcode = p[0] & 0x0F;
    // No extensions are negotiated, so any of RSV1 to RSV3 is a protocol error.
    if (p[0] & 0x70) return fail(1002, "reserved bits set");
    if (!(p[1] & 0x80)) return fail(1002, "client frames must be masked");
    quint64 length = p[1] & 0x7F;
    qsizetype header = 2;
    // 126 announces a 16-bit length and 127 a 64-bit one. For example, 0x81 0xFE 0x01 0x00 is a
    // final masked text frame of 256 bytes with a 4-byte length header.
    if (length == 126) {
      if (avail < 4) break;
      length = (quint64(p[2]) << 8) | p[3];
      header = 4;
    } else if (length == 127) {
      if (avail < 10) break;
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | p[2 + i];
      header = 10;
      // The most significant bit of a 64-bit length must be zero.
      if (length >> 63) return fail(1002, "bad length");
    }
    const bool control = opcode & 0x8;
    if (control && (!fin || length > 125)) return fail(1002, "bad control frame");
    if (!control && opcode != kContinuation && opcode != kText && opcode != kBinary)
      return fail(1002, "unknown opcode");
    if (control && opcode != kClose && opcode != kPing && opcode != kPong)
      return fail(1002, "unknown opcode");
    if (!control) {
      if (opcode == kContinuation && _messageOpcode == 0)
        return fail(1002, "continuation without a message");
      if (opcode != kContinuation && _messageOpcode != 0) return fail(1002, "message interrupted");
      // The limit is checked before the payload has arrived, so an oversized message fails without
      // being buffered. With a limit of 1000, 600 bytes held and a 500-byte continuation, the
      // total of 1100 fails with 1009.
      const quint64 total = quint64(opcode == kContinuation ? _message.size() : 0) + length;
      if (total > quint64(_maxMessage)) return fail(1009, "message too big");
    }
    header += 4;
    // An incomplete frame leaves _inPos where it is, and the header is parsed again when more
    // bytes arrive.
    if (quint64(avail) < header + length) break;
    unsigned char mask[4];
    std::memcpy(mask, p + header - 4, 4);
    const char *payloadStart = _in.constData() + _inPos + header;
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    unmask(payload.data(), payloadStart, qsizetype(length), mask);
    _inPos += header + qsizetype(length);

    if (opcode == kPing) {
      // Control frames never touch _message, so a ping between fragments of a message is answered
      // without disturbing it.
      sendFrame(kPong, payload);
      continue;
    }
    if (opcode == kPong) continue;
    if (opcode == kClose) {
      quint16 code = 1000;
      // A close payload is either empty (taken as 1000) or starts with a 2-byte code; one byte
      // alone is malformed.
      if (payload.size() == 1) return fail(1002, "bad close frame");
      if (payload.size() >= 2) {
        code = quint16((quint8(payload[0]) << 8) | quint8(payload[1]));
        if (!isValidUtf8(payload.mid(2))) return fail(1007, "bad close reason");
      }
      // The peer's code is echoed when it lies in 1000 to 4999 and is neither 1005 nor 1006;
      // otherwise 1000 is sent. For example, 1001 comes back as 1001 and 1005 as 1000.
      close(code >= 1000 && code < 5000 && code != 1005 && code != 1006 ? code : 1000);
      break;
    }
    if (opcode != kContinuation) {
      _messageOpcode = opcode;
      if (fin) {
        _message = std::move(payload);
      } else {
        _message = payload;
      }
    } else {
      _message += payload;
    }
    if (!fin) continue;
    // The message and its kind are taken out and reset before emitting, so a slot that leads back
    // into parsing finds no message in progress.
    QByteArray message = std::move(_message);
    _message = QByteArray();
    const int kind = _messageOpcode;
    _messageOpcode = 0;
    if (kind == kText) {
      // UTF-8 is checked only on the whole message, since fragment boundaries may split a
      // character.
      if (!isValidUtf8(message)) return fail(1007, "text is not UTF-8");
      emit textReceived(message);
    } else {
      emit binaryReceived(message);
    }
  }
  // Once every byte is consumed, the buffer is emptied so the next read has nothing to shift
  // forward.
  if (_inPos == _in.size()) {
    _in.resize(0);
    _inPos = 0;
  }
}

void WebSocketConnection::sendFrame(quint8 opcode, const QByteArray &payload) {
  // After our close frame nothing more is sent, not even a pong.
  if (!_open || _closeSent) return;
  char header[10];
  qsizetype n = 0;
  // FIN is always set and server frames are never masked; outgoing messages are never fragmented.
  header[n++] = char(0x80 | opcode);
  const quint64 len = quint64(payload.size());
  // A length under 126 fits the second byte, up to 65535 takes 126 plus 2 bytes, and anything
  // larger takes 127 plus 8 bytes big-endian. For example, 300 bytes becomes 0x7E 0x01 0x2C.
  if (len < 126) {
    header[n++] = char(len);
  } else if (len <= 0xFFFF) {
    header[n++] = char(126);
    header[n++] = char(len >> 8);
    header[n++] = char(len & 0xFF);
  } else {
    header[n++] = char(127);
    for (int i = 7; i >= 0; --i) header[n++] = char((len >> (8 * i)) & 0xFF);
  }
  // The payload is handed to the socket as it is: a large block joins the write buffer without
  // being copied, which saves a copy of every forwarded message.
  _socket->write(header, n);
  _socket->write(payload);
  // Out at once rather than on the next turn of the event loop; this halves the wait per
  // forwarded message.
  _socket->flush();
  // Close frames are exempt, because close itself calls sendFrame with kClose.
  if (opcode != kClose && _socket->bytesToWrite() > maxQueuedBytes) close(1008, "not reading");
}

void WebSocketConnection::sendText(const QByteArray &utf8) { sendFrame(kText, utf8); }

void WebSocketConnection::sendBinary(const QByteArray &data) { sendFrame(kBinary, data); }

void WebSocketConnection::close(quint16 code, const QByteArray &reason) {
  // Repeated calls do nothing once closing has begun.
  if (!_open || _closeSent) return;
  QByteArray payload;
  payload.append(char(code >> 8));
  payload.append(char(code & 0xFF));
  // Reason cut to 120 bytes so that, with the 2-byte code, the payload stays within the 125-byte
  // control-frame limit.
  payload.append(reason.left(120));
  sendFrame(kClose, payload);
  // Set only after sending, because sendFrame refuses to write once _closeSent is true.
  _closeSent = true;
  _open = false;
  // disconnectFromHost waits for pending writes, so the close frame still goes out.
  _socket->disconnectFromHost();
  // A peer that never closes its side is cut off.
  QTimer::singleShot(kCloseGraceMs, this, [this] {
    if (_socket->state() != QAbstractSocket::UnconnectedState) _socket->abort();
    finish();
    deleteLater();
  });
  // The owner is told at once: nothing more is read or delivered on this connection.
  finish();
}

void WebSocketConnection::fail(quint16 code, const QByteArray &reason) { close(code, reason); }

void WebSocketConnection::finish() {
  // _open is cleared on every call, but closed is emitted only on the first.
  _open = false;
  if (_finished) return;
  _finished = true;
  emit closed();
}
