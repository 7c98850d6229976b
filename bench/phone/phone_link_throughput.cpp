// How fast PcLink streams a large selection to a phone through the local relay, against the same
// bytes written through a plain TCP connection on the same machine. Prints both rates and their
// ratio (aim: the phone link reaches at least half of the plain connection).
#include "bench_link.h"
#include "counting_phone.h"
#include "relay_thread.h"
#include "studio/phone/pc_link.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qint64 kSize = 256LL * 1024 * 1024;

QByteArray payload() {
  QByteArray b(kSize, Qt::Uninitialized);
  quint64 x = 0x9E3779B97F4A7C15ull;
  for (qint64 i = 0; i + 8 <= kSize; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(b.data() + i, &x, 8);
  }
  return b;
}

double mbPerSecond(qint64 bytes, qint64 ms) { return ms > 0 ? (bytes / 1e6) / (ms / 1000.0) : 0; }

// The phone link: offer, "get", then every byte through the relay to the phone.
qint64 phoneLinkMs(const QByteArray &bytes, double *uiCpuMs) {
  RelayThread relay;
  QTemporaryDir receive;
  const SharedFile file{
      QStringLiteral("big.bin"), QStringLiteral("application/octet-stream"), bytes,
      QString::fromLatin1(
          QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16)),
      true};
  BenchLink link(relay, receive.path(), file);
  const QString id = link.connectPhone();
  CountingPhone *phone = link.phone();
  QElapsedTimer clock;
  clock.start();
  const double cpuBefore = threadCpuMs();
  relay.runPhone([=] { phone->get(id); });
  waitUntilDone([&] { return phone->fileEnded.load(); });
  const qint64 ms = clock.elapsed();
  *uiCpuMs = threadCpuMs() - cpuBefore;
  if (phone->bytes != kSize)
    std::fprintf(stderr, "phone got %lld bytes, expected %lld\n", qint64(phone->bytes), kSize);
  QCoro::waitFor(link.link().dispose());
  return ms;
}

// The same bytes in the same 262,144-byte pieces, with the same bound on bytes waiting in the
// socket, through one plain TCP connection to a reader on another thread.
qint64 plainPipeMs(const QByteArray &bytes) {
  RelayThread other;
  QTcpServer *server = nullptr;
  std::atomic<qint64> received{0};
  quint16 port = 0;
  other.run([&] {
    server = new QTcpServer;
    server->listen(QHostAddress::LocalHost);
    port = server->serverPort();
    QObject::connect(server, &QTcpServer::newConnection, server, [&] {
      QTcpSocket *s = server->nextPendingConnection();
      QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] { received += s->readAll().size(); });
    });
  });
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  waitUntilDone([&] { return socket.state() == QAbstractSocket::ConnectedState; });
  QElapsedTimer clock;
  clock.start();
  for (qint64 offset = 0; offset < bytes.size(); offset += PcLink::chunkSize) {
    if (socket.bytesToWrite() > PcLink::maxBytesWaiting)
      waitUntilDone([&] { return socket.bytesToWrite() <= PcLink::maxBytesWaiting; });
    socket.write(bytes.constData() + offset, qMin(PcLink::chunkSize, bytes.size() - offset));
  }
  waitUntilDone([&] { return received.load() == bytes.size(); });
  const qint64 ms = clock.elapsed();
  other.run([&] { delete server; });
  return ms;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QByteArray bytes = payload();
  double uiCpuMs = 0;
  const qint64 linkMs = phoneLinkMs(bytes, &uiCpuMs);
  const qint64 pipeMs = plainPipeMs(bytes);
  const double link = mbPerSecond(kSize, linkMs), pipe = mbPerSecond(kSize, pipeMs);
  std::printf("phone_link_throughput: %lld MiB through the relay in %lld ms = %.1f MB/s\n",
              kSize >> 20, linkMs, link);
  std::printf("plain TCP pipe:        %lld MiB in %lld ms = %.1f MB/s\n", kSize >> 20, pipeMs,
              pipe);
  std::printf("ratio phone link / plain pipe: %.2f (aim >= 0.50)\n", pipe > 0 ? link / pipe : 0.0);
  std::printf(
      "UI thread CPU while sending: %.0f ms (%.2f ms per MiB; the rest of the time is the relay "
      "and phone)\n",
      uiCpuMs, uiCpuMs / (kSize >> 20));
  return 0;
}
