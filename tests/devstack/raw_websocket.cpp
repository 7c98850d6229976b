/*
 * Drives a WebSocket connection byte by byte. open performs the HTTP upgrade and leaves in _in any
 * bytes read past the answer's head. sendFrame and sendHeadOnly write frames built by hand. pump
 * cuts complete server frames out of _in into _frames, and takeFrames hands them over. open must
 * come first, since every other call relies on its connected socket and the buffer it leaves
 * behind. pump reads no masking key, so it expects unmasked frames.
 */
#include "raw_websocket.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>

int RawWebSocket::open(quint16 port, const QByteArray &target) {
  _socket.connectToHost(QHostAddress::LocalHost, port);
  if (!_socket.waitForConnected(5000)) return 0;
  // A random 16-byte key, sent base64-encoded; the accept value in the answer is not checked.
  QByteArray key(16, Qt::Uninitialized);
  for (char &c : key) c = char(QRandomGenerator::global()->bounded(256));
  _socket.write("GET " + target +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                key.toBase64() + "\r\n\r\n");
  QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    const qsizetype end = _in.indexOf("\r\n\r\n");
    if (end >= 0) {
      // The status is the second word of the first line. Removing the head leaves any frame bytes
      // that came with it in _in for pump.
      const int status = _in.left(_in.indexOf('\r')).split(' ').value(1).toInt();
      _in.remove(0, end + 4);
      return status;
    }
    // Gives up early only when no data came and the socket is no longer connected.
    if (!_socket.waitForReadyRead(100) && _socket.state() != QAbstractSocket::ConnectedState) break;
    _in += _socket.readAll();
  }
  return 0;
}

void RawWebSocket::sendFrame(quint8 opcode, const QByteArray &payload, bool fin, bool masked,
                             quint8 reservedBits) {
  QByteArray frame;
  // FIN goes in bit 7, reservedBits in bits 4 to 6 and the opcode in the low nibble; a final text
  // frame with reservedBits 0x4 gives 0x80|0x40|0x1 = 0xC1.
  frame.append(char((fin ? 0x80 : 0) | (reservedBits << 4) | opcode));
  const quint64 len = payload.size();
  const char maskBit = masked ? char(0x80) : char(0);
  // A length below 126 fits in the second byte, up to 0xFFFF takes marker 126 plus two big-endian
  // bytes, and anything larger takes marker 127 plus eight. A payload of 614,400 bytes is over
  // 0xFFFF, so it takes the eight-byte form.
  if (len < 126) {
    frame.append(char(maskBit | char(len)));
  } else if (len <= 0xFFFF) {
    frame.append(char(maskBit | 126));
    frame.append(char(len >> 8));
    frame.append(char(len & 0xFF));
  } else {
    frame.append(char(maskBit | 127));
    for (int i = 7; i >= 0; --i) frame.append(char((len >> (8 * i)) & 0xFF));
  }
  QByteArray body = payload;
  if (masked) {
    // A fixed mask key, XORed over the payload four bytes at a time.
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (qsizetype i = 0; i < body.size(); ++i) body[i] = char(body[i] ^ mask[i % 4]);
  }
  _socket.write(frame + body);
  _socket.flush();
}

void RawWebSocket::sendHeadOnly(quint8 opcode, quint64 length) {
  QByteArray frame;
  // Always uses the eight-byte length form and sets the mask bit, then adds a 4-byte mask key but
  // no payload.
  frame.append(char(0x80 | opcode));
  frame.append(char(0x80 | 127));
  for (int i = 7; i >= 0; --i) frame.append(char((length >> (8 * i)) & 0xFF));
  frame.append("\x01\x02\x03\x04", 4);
  _socket.write(frame);
  _socket.flush();
}

void RawWebSocket::pump() {
  _in += _socket.readAll();
  while (_in.size() >= 2) {
    const auto *p = reinterpret_cast<const unsigned char *>(_in.constData());
    // A frame is taken only once its head and whole payload are in _in; otherwise pump returns and
    // leaves the partial frame in place for the next read.
    quint64 len = p[1] & 0x7F;
    qsizetype head = 2;
    if (len == 126) {
      if (_in.size() < 4) return;
      len = (quint64(p[2]) << 8) | p[3];
      head = 4;
    } else if (len == 127) {
      if (_in.size() < 10) return;
      len = 0;
      for (int i = 0; i < 8; ++i) len = (len << 8) | p[2 + i];
      head = 10;
    }
    if (quint64(_in.size()) < head + len) return;
    Frame f;
    f.fin = p[0] & 0x80;
    f.opcode = p[0] & 0x0F;
    f.payload = _in.mid(head, qsizetype(len));
    _in.remove(0, head + qsizetype(len));
    // The first two payload bytes of a close frame hold the close code, big-endian; a shorter
    // close frame leaves _closeCode unchanged.
    if (f.opcode == 0x8 && f.payload.size() >= 2)
      _closeCode = (quint8(f.payload[0]) << 8) | quint8(f.payload[1]);
    _frames.append(f);
  }
}

QList<RawWebSocket::Frame> RawWebSocket::takeFrames() {
  pump();
  QList<Frame> out;
  // swap empties _frames, so each frame is handed out only once.
  out.swap(_frames);
  return out;
}
