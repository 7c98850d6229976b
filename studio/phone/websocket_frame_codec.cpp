/*
 * Implements the client side of RFC 6455 framing. encodeFrame and applyMask build masked frames.
 * feed collects each header byte by byte and hands it to startFrame for checking, then gathers the
 * payload into _control or _message; finishFrame turns each completed frame into a queued Message.
 * fail keeps only the first error and drops partial data, and feed consumes nothing more once
 * failed or after a close frame. push and takeMessage keep _queuedBytes equal to the payload bytes
 * waiting in the queue.
 */
#include "studio/phone/websocket_frame_codec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace {

// Decodes the whole view and reports whether the decoder met any invalid sequence; the decoded
// text itself is thrown away.
bool isValidUtf8(QByteArrayView bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(utf8(bytes));
  return !utf8.hasError();
}

// Close codes a peer may send (RFC 6455 section 7.4 and the IANA registry); 1005, 1006 and 1015
// are reserved for reporting and never travel in a frame.
bool isValidCloseCode(quint16 code) {
  if (code >= 3000 && code <= 4999) return true;
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014);
}

}  // namespace

WebSocketFrameCodec::WebSocketFrameCodec(qint64 maxMessageSize) : _maxMessageSize(maxMessageSize) {}

void WebSocketFrameCodec::applyMask(char *data, qint64 size, std::array<quint8, 4> mask,
                                    qint64 offset) {
  // Rotate the key so that data[0] lines up with key byte (offset % 4), then work on 8 bytes at
  // a time: file transfers mask hundreds of megabytes.
  std::array<quint8, 8> key8{};
  // Example: with offset 5 the key runs mask[1], mask[2], mask[3], mask[0] and repeats, because
  // payload byte 5 uses key byte 1. Since 8 is a multiple of 4, the same 8-byte word lines up with
  // every later chunk.
  for (int i = 0; i < 8; ++i) key8[i] = mask[(offset + i) % 4];
  quint64 word;
  std::memcpy(&word, key8.data(), 8);
  qint64 i = 0;
  for (; i + 8 <= size; i += 8) {
    quint64 chunk;
    std::memcpy(&chunk, data + i, 8);
    chunk ^= word;
    std::memcpy(data + i, &chunk, 8);
  }
  // The tail indexes key8 by i % 8, which stays aligned because i counts from data[0] and the full
  // chunks consumed a multiple of 8.
  for (; i < size; ++i) data[i] = char(quint8(data[i]) ^ key8[i % 8]);
}

QByteArray WebSocketFrameCodec::encodeFrame(Opcode opcode, QByteArrayView payload,
                                            std::array<quint8, 4> mask, bool fin) {
  const qint64 n = payload.size();
  // A length under 126 fits the 7-bit field; up to 65535 takes a 16-bit extension marked 126;
  // anything larger takes a 64-bit one marked 127. Example: a 300-byte payload gives a frame of 2
  // + 2 + 4 + 300 = 308 bytes.
  const int lengthBytes = n < 126 ? 0 : (n <= 0xFFFF ? 2 : 8);
  QByteArray frame(2 + lengthBytes + 4 + n, Qt::Uninitialized);
  char *p = frame.data();
  p[0] = char((fin ? 0x80 : 0) | quint8(opcode));
  if (lengthBytes == 0) {
    p[1] = char(0x80 | n);
  } else if (lengthBytes == 2) {
    p[1] = char(0x80 | 126);
    qToBigEndian(quint16(n), p + 2);
  } else {
    p[1] = char(0x80 | 127);
    qToBigEndian(quint64(n), p + 2);
  }
  p += 2 + lengthBytes;
  std::memcpy(p, mask.data(), 4);
  p += 4;
  if (n > 0) {
    std::memcpy(p, payload.data(), n);
    applyMask(p, n, mask, 0);
  }
  return frame;
}

QByteArray WebSocketFrameCodec::closePayload(quint16 code, const QString &reason) {
  QByteArray out(2, Qt::Uninitialized);
  qToBigEndian(code, out.data());
  // A control payload holds at most 125 bytes, so after the 2-byte code the reason keeps at most
  // 123 bytes of its UTF-8.
  out += reason.toUtf8().left(123);
  return out;
}

WebSocketFrameCodec::Message WebSocketFrameCodec::takeMessage() {
  // Precondition: hasMessage() must be true, since front() on an empty deque is undefined.
  Message m = std::move(_messages.front());
  _messages.pop_front();
  _queuedBytes -= m.payload.size();
  return m;
}

void WebSocketFrameCodec::fail(quint16 code, const char *text) {
  // Only the first failure is kept. Clearing the partial buffers drops bytes that can no longer
  // become a message.
  if (_failureCode) return;
  _failureCode = code;
  _failureText = QString::fromLatin1(text);
  _message.clear();
  _control.clear();
}

void WebSocketFrameCodec::push(Message m) {
  _queuedBytes += m.payload.size();
  _messages.push_back(std::move(m));
}

void WebSocketFrameCodec::feed(QByteArrayView bytes) {
  qsizetype pos = 0;
  while (!_failureCode && !_closeReceived && pos < bytes.size()) {
    if (!_inPayload) {
      // Collect the header byte by byte: its length is known only after the second byte.
      _header[_headerHave++] = quint8(bytes[pos++]);
      if (_headerHave < 2) continue;
      const quint8 len7 = _header[1] & 0x7F;
      // need counts the two base bytes, the extended length (2 or 8) and the 4-byte mask key: at
      // most 14, which is the size of _header.
      const int need = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + ((_header[1] & 0x80) ? 4 : 0);
      if (_headerHave < need) continue;
      if (!startFrame()) return;
      // A zero-length frame has no payload bytes to wait for, so it is completed at once.
      if (_payloadLeft == 0) finishFrame();
      continue;
    }
    // Takes what this frame still needs or what the input still holds, whichever is smaller; the
    // rest of the input starts the next header.
    const qsizetype take = qsizetype(qMin<quint64>(_payloadLeft, quint64(bytes.size() - pos)));
    // Control frames may arrive between the fragments of a data message. Their payload goes to its
    // own buffer so the message being assembled stays intact.
    if (_opcode & 0x08)
      _control.append(bytes.data() + pos, take);
    else
      _message.append(bytes.data() + pos, take);
    pos += take;
    _payloadLeft -= quint64(take);
    if (_payloadLeft == 0) finishFrame();
  }
}

bool WebSocketFrameCodec::startFrame() {
  _headerHave = 0;
  _fin = _header[0] & 0x80;
  _opcode = _header[0] & 0x0F;
  const bool masked = _header[1] & 0x80;
  const quint8 len7 = _header[1] & 0x7F;
  quint64 length = len7;
  if (len7 == 126) length = qFromBigEndian<quint16>(&_header[2]);
  if (len7 == 127) length = qFromBigEndian<quint64>(&_header[2]);

  if (_header[0] & 0x70) return fail(protocolError, "reserved bits set"), false;
  if (masked) return fail(protocolError, "masked frame from the server"), false;
  // The top bit of a 64-bit length must be zero.
  if (len7 == 127 && (length >> 63)) return fail(protocolError, "frame length out of range"), false;
  const bool control = _opcode & 0x08;
  if (control) {
    if (_opcode != quint8(Opcode::close) && _opcode != quint8(Opcode::ping) &&
        _opcode != quint8(Opcode::pong))
      return fail(protocolError, "unknown control opcode"), false;
    if (!_fin) return fail(protocolError, "fragmented control frame"), false;
    if (length > 125) return fail(protocolError, "control frame too long"), false;
    _control.clear();
  } else {
    if (_opcode == quint8(Opcode::continuation)) {
      if (!_inMessage) return fail(protocolError, "continuation without a message"), false;
    } else if (_opcode == quint8(Opcode::text) || _opcode == quint8(Opcode::binary)) {
      if (_inMessage) return fail(protocolError, "new message inside a fragmented one"), false;
      _inMessage = true;
      _messageOpcode = _opcode;
      _message.clear();
    } else {
      return fail(protocolError, "unknown data opcode"), false;
    }
    // The size limit counts the whole message across its fragments. Example: with the 64 MiB
    // default, fragments of 40 MiB and 30 MiB fail on the second one.
    if (length > quint64(_maxMessageSize) ||
        quint64(_message.size()) + length > quint64(_maxMessageSize))
      return fail(messageTooBig, "message too big"), false;
    // Reserve for the frame (up to 1 MiB ahead: a length alone is no proof that the bytes come).
    _message.reserve(_message.size() + qsizetype(qMin<quint64>(length, 1 << 20)));
  }
  _payloadLeft = length;
  _inPayload = true;
  return true;
}

void WebSocketFrameCodec::finishFrame() {
  _inPayload = false;
  if (_opcode & 0x08) {
    Message m;
    // std::exchange moves the payload out and leaves _control empty for the next control frame.
    m.payload = std::exchange(_control, {});
    if (_opcode == quint8(Opcode::ping)) {
      m.kind = Message::Kind::ping;
    } else if (_opcode == quint8(Opcode::pong)) {
      m.kind = Message::Kind::pong;
    } else {
      m.kind = Message::Kind::close;
      // A close payload is either empty or starts with a 2-byte code; a single byte is neither.
      if (m.payload.size() == 1) return fail(protocolError, "close frame of one byte");
      if (m.payload.size() >= 2) {
        m.closeCode = qFromBigEndian<quint16>(m.payload.constData());
        if (!isValidCloseCode(m.closeCode)) return fail(protocolError, "invalid close code");
        const QByteArrayView reason = QByteArrayView(m.payload).sliced(2);
        if (!isValidUtf8(reason)) return fail(invalidPayload, "close reason is not UTF-8");
        m.closeReason = QString::fromUtf8(reason);
      } else {
        // With no code in the frame, the message reports 1005.
        m.closeCode = 1005;
      }
      // From here on feed stops reading, even the rest of the bytes in the same call.
      _closeReceived = true;
    }
    push(std::move(m));
    return;
  }
  // A data frame without FIN leaves its bytes in _message and waits for the continuation frames.
  if (!_fin) return;
  _inMessage = false;
  Message m;
  m.kind = _messageOpcode == quint8(Opcode::text) ? Message::Kind::text : Message::Kind::binary;
  m.payload = std::exchange(_message, {});
  // Text is checked only once the message is whole, because a fragment boundary may fall inside a
  // multi-byte character.
  if (m.kind == Message::Kind::text && !isValidUtf8(m.payload))
    return fail(invalidPayload, "text message is not UTF-8");
  push(std::move(m));
}
