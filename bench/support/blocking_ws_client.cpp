/*
 * Loopback TCP helpers and a blocking WebSocket client built on them. open() connects, sends the
 * upgrade request and reads the reply head. sendText and sendBinary build masked frames in
 * sendFrame, under a mutex and in one reused output buffer. receive() reads frames through
 * readExactly into one input buffer that the next call overwrites. close(), also run by the
 * destructor, sets the descriptor to -1, which stops both receiving and sending.
 */
#include "blocking_ws_client.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace benchnet {

// Binds port 0 from the zeroed address, so the kernel picks a free port, and getsockname reads it
// back into *port. If any step fails it returns -1 and closes the socket if one was made.
int listenLoopback(quint16 *port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// Blocks until a peer connects; the peer's address is not kept.
int acceptOne(int listener) { return ::accept(listener, nullptr, nullptr); }

int connectLoopback(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  // Turns off Nagle's delay, so each small frame goes out at once instead of waiting to be merged.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool sendAll(int fd, const char *data, qsizetype size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
    const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
    // An interrupted send is retried; 0 or any other error fails the whole call.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

void closeSocket(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace benchnet

BlockingWsClient::~BlockingWsClient() { close(); }

// Both directions are shut down before the close, and -1 then makes receive() and sendFrame()
// stop.
void BlockingWsClient::close() {
  if (_fd < 0) return;
  ::shutdown(_fd, SHUT_RDWR);
  ::close(_fd);
  _fd = -1;
}

bool BlockingWsClient::open(quint16 port, const QByteArray &pathAndQuery) {
  _fd = benchnet::connectLoopback(port);
  if (_fd < 0) return false;
  // Sixteen random bytes, sent base64-encoded as 24 characters, form the handshake key.
  QByteArray key(16, Qt::Uninitialized);
  QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(key.data()), 4);
  const QByteArray request = "GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                             QByteArray::number(port) +
                             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
                             key.toBase64() + "\r\n\r\n";
  if (!benchnet::sendAll(_fd, request.constData(), request.size())) return false;
  // The head is read a byte at a time so that no frame bytes are taken with it.
  QByteArray head;
  char c;
  while (!head.endsWith("\r\n\r\n")) {
    // The head is capped at about 16 KiB, and the call fails if the peer closes first.
    if (head.size() > 16384 || !readExactly(&c, 1)) return false;
    head.append(c);
  }
  // Only a 101 status counts as upgraded; no other header of the reply is checked.
  return head.startsWith("HTTP/1.1 101");
}

bool BlockingWsClient::readExactly(char *into, qsizetype size) {
  while (size > 0) {
    // MSG_WAITALL asks for the whole rest in one call; the loop still handles short returns, and 0
    // (peer closed) fails.
    const ssize_t n = ::recv(_fd, into, size_t(size), MSG_WAITALL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= n;
  }
  return true;
}

bool BlockingWsClient::sendFrame(quint8 opcode, const char *data, qsizetype size) {
  // Held for the whole frame, so two senders never interleave bytes or share _out.
  std::lock_guard<std::mutex> lock(_sending);
  if (_fd < 0) return false;
  // Head (length always in 8 bytes, which every server must accept) and masked payload in one
  // reused buffer, written with one call.
  const qsizetype head = 2 + 8 + 4;
  // _out only grows, so after the largest frame no more allocation happens.
  if (_out.size() < head + size) _out.resize(head + size);
  auto *p = reinterpret_cast<unsigned char *>(_out.data());
  // FIN bit plus opcode: each message goes out as a single frame.
  p[0] = 0x80 | opcode;
  // Mask bit plus 127, the marker for an 8-byte length.
  p[1] = 0x80 | 127;
  // Big-endian length: a size of 300 gives bytes 0,0,0,0,0,0,1,44.
  for (int i = 0; i < 8; ++i) p[2 + i] = (quint64(size) >> (8 * (7 - i))) & 0xFF;
  const quint32 mask = QRandomGenerator::global()->generate();
  std::memcpy(p + 10, &mask, 4);
  // Both halves equal the mask, so in memory the 8 bytes are the 4 mask bytes twice, which matches
  // byte i ^ mask[i % 4] at offsets that are multiples of 8.
  const quint64 wide = (quint64(mask) << 32) | mask;
  qsizetype i = 0;
  for (; i + 8 <= size; i += 8) {
    quint64 word;
    std::memcpy(&word, data + i, 8);
    word ^= wide;
    std::memcpy(p + head + i, &word, 8);
  }
  // The last 0 to 7 bytes are masked one at a time from the stored mask bytes.
  for (; i < size; ++i) p[head + i] = static_cast<unsigned char>(data[i]) ^ p[10 + i % 4];
  return benchnet::sendAll(_fd, _out.constData(), head + size);
}

bool BlockingWsClient::sendText(const QByteArray &utf8) {
  return sendFrame(0x1, utf8.constData(), utf8.size());
}

bool BlockingWsClient::sendBinary(const char *data, qsizetype size) {
  return sendFrame(0x2, data, size);
}

std::optional<BlockingWsClient::Message> BlockingWsClient::receive() {
  while (_fd >= 0) {
    unsigned char h[2];
    if (!readExactly(reinterpret_cast<char *>(h), 2)) return std::nullopt;
    // The FIN and mask bits are not read, so incoming frames must be whole and unmasked.
    const quint8 opcode = h[0] & 0x0F;
    quint64 length = h[1] & 0x7F;
    // 126 means a 2-byte length follows and 127 an 8-byte one: 126 followed by bytes 1,0 gives
    // 256.
    if (length >= 126) {
      unsigned char ext[8];
      const int n = length == 126 ? 2 : 8;
      if (!readExactly(reinterpret_cast<char *>(ext), n)) return std::nullopt;
      length = 0;
      for (int i = 0; i < n; ++i) length = (length << 8) | ext[i];
    }
    // A frame over 64 MiB ends receiving instead of growing _in further.
    if (length > 64ull * 1024 * 1024) return std::nullopt;
    // _in only grows; the returned pointer points into it, so the next call may overwrite or move
    // it.
    if (_in.size() < qsizetype(length)) _in.resize(qsizetype(length));
    if (!readExactly(_in.data(), qsizetype(length))) return std::nullopt;
    switch (opcode) {
      case 0x1:
        return Message{Kind::text, _in.constData(), qsizetype(length)};
      case 0x2:
        return Message{Kind::binary, _in.constData(), qsizetype(length)};
      // A ping gets a pong with the same payload, and then reading goes on.
      case 0x9:
        sendFrame(0xA, _in.constData(), qsizetype(length));
        break;
      case 0x8:
        return std::nullopt;
      // Pongs, continuation frames and other opcodes are skipped.
      default:
        break;
    }
  }
  return std::nullopt;
}
