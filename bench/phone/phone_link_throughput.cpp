// How fast PcLink streams a large selection to a phone through the local relay, against the same
// bytes written through a plain TCP connection on the same machine. Prints both rates and their
// ratio (aim: the phone link reaches at least half of the plain connection).
#include "bench_link.h"
#include "studio/phone/pc_link.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/socket.h>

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

// The phone link: offer, "get", then every byte through the relay to the phone; once per round on
// the same link.
std::vector<qint64> phoneLinkMs(const DevstackRelay &relay, const QByteArray &bytes, int rounds,
                                double *uiCpuMs) {
  QTemporaryDir receive;
  const SharedFile file{
      QStringLiteral("big.bin"), QStringLiteral("application/octet-stream"), bytes,
      QString::fromLatin1(
          QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16)),
      true};
  BenchLink link(relay, receive.path(), file);
  const QString id = link.connectPhone();
  std::vector<qint64> times;
  if (id.isEmpty()) {
    std::fprintf(stderr, "phone_link_throughput: the phone could not join the room\n");
    return times;
  }
  BlockingPhone &phone = link.phone();
  const double cpuBefore = threadCpuMs();
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer clock;
    clock.start();
    phone.get(id);
    waitUntilDone([&] { return phone.fileEnded.load(); });
    times.push_back(clock.elapsed());
    if (phone.bytes != kSize)
      std::fprintf(stderr, "phone got %lld bytes, expected %lld\n", qint64(phone.bytes), kSize);
  }
  *uiCpuMs = (threadCpuMs() - cpuBefore) / rounds;
  QCoro::waitFor(link.link().dispose());
  return times;
}

// The same bytes in the same 262,144-byte pieces, with the same bound on bytes waiting in the
// socket, through one plain TCP connection to a reader on another thread.
qint64 plainPipeMs(const QByteArray &bytes) {
  quint16 port = 0;
  const int listener = benchnet::listenLoopback(&port);
  std::atomic<qint64> received{0};
  std::thread reader([&] {
    const int peer = benchnet::acceptOne(listener);
    QByteArray buffer(PcLink::chunkSize, Qt::Uninitialized);
    while (received.load() < bytes.size()) {
      const ssize_t n = ::recv(peer, buffer.data(), size_t(buffer.size()), 0);
      if (n <= 0) break;
      received += n;
    }
    benchnet::closeSocket(peer);
  });
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  waitUntilDone([&] { return socket.state() == QAbstractSocket::ConnectedState; });
  QElapsedTimer clock;
  clock.start();
  const qint64 maxBytesWaiting = PcLink::Settings{}.maxBytesWaiting;
  for (qint64 offset = 0; offset < bytes.size(); offset += PcLink::chunkSize) {
    // Woken by the socket as it drains, as PcLink is.
    while (socket.bytesToWrite() > maxBytesWaiting) socket.waitForBytesWritten(-1);
    socket.write(bytes.constData() + offset, qMin(PcLink::chunkSize, bytes.size() - offset));
  }
  waitUntilDone([&] { return received.load() == bytes.size(); });
  const qint64 ms = clock.elapsed();
  reader.join();
  benchnet::closeSocket(listener);
  return ms;
}

qint64 median(std::vector<qint64> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  constexpr int kRounds = 3;
  const QByteArray bytes = payload();
  DevstackRelay relay;
  if (!relay.ok()) {
    std::fprintf(stderr, "phone_link_throughput: %s\n", qPrintable(relay.error()));
    return 1;
  }
  double uiCpuMs = 0;
  const qint64 linkMs = median(phoneLinkMs(relay, bytes, kRounds, &uiCpuMs));
  std::vector<qint64> pipeTimes;
  for (int round = 0; round < kRounds; ++round) pipeTimes.push_back(plainPipeMs(bytes));
  const qint64 pipeMs = median(pipeTimes);
  const double link = mbPerSecond(kSize, linkMs), pipe = mbPerSecond(kSize, pipeMs);
  std::printf(
      "phone_link_throughput: %lld MiB through the relay in %lld ms (median of %d) = %.1f MB/s\n",
      kSize >> 20, linkMs, kRounds, link);
  std::printf("plain TCP pipe:        %lld MiB in %lld ms (median of %d) = %.1f MB/s\n",
              kSize >> 20, pipeMs, kRounds, pipe);
  std::printf("ratio phone link / plain pipe: %.2f (aim >= 0.50)\n", pipe > 0 ? link / pipe : 0.0);
  std::printf(
      "UI thread CPU while sending: %.0f ms per round (%.2f ms per MiB; the rest of the time is "
      "the relay and phone)\n",
      uiCpuMs, uiCpuMs / (kSize >> 20));
  return linkMs > 0 ? 0 : 1;
}
