#pragma once

#include <QByteArray>

#include <mutex>
#include <optional>

// A blocking WebSocket client on a plain POSIX socket, for benchmarks: one thread per client, no
// event loop and no more copying than the protocol asks for, so that a figure shows what the
// server costs and not what the client does. Speaks to servers whose frames are unmasked and whole
// (the relay's); pings are answered, a close frame ends receiving.
class BlockingWsClient {
 public:
  BlockingWsClient() = default;
  BlockingWsClient(const BlockingWsClient &) = delete;
  BlockingWsClient &operator=(const BlockingWsClient &) = delete;
  ~BlockingWsClient();

  // Connects to 127.0.0.1:port and upgrades `pathAndQuery`; true once the server answered 101.
  bool open(quint16 port, const QByteArray &pathAndQuery);

  // Safe to call from another thread than the one receiving; senders take turns.
  bool sendText(const QByteArray &utf8);
  bool sendBinary(const char *data, qsizetype size);

  enum class Kind { text, binary };
  struct Message {
    Kind kind;
    const char *data;  // valid until the next receive()
    qsizetype size;
  };
  // The next text or binary message; nothing once the connection is closed or broken.
  std::optional<Message> receive();

  void close();

 private:
  bool sendFrame(quint8 opcode, const char *data, qsizetype size);
  bool readExactly(char *into, qsizetype size);

  int _fd = -1;
  std::mutex _sending;
  QByteArray _out;
  QByteArray _in;
};

namespace benchnet {

// Loopback TCP, blocking: a listening socket on a free port, one accepted peer, a connection.
int listenLoopback(quint16 *port);
int acceptOne(int listener);
int connectLoopback(quint16 port);
bool sendAll(int fd, const char *data, qsizetype size);
void closeSocket(int fd);

}  // namespace benchnet
