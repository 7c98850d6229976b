// relay_throughput: sends 256 MiB from a computer client through the vexal_devstack relay to a
// phone client in 262,144-byte messages, then the same bytes in the same pieces through a plain
// loopback TCP connection, and prints both rates and their ratio. On both paths the sender and the
// receiver are blocking clients on threads of their own, so the difference is what the relay
// costs (its two extra hops, the WebSocket framing and masking), not what the clients do.
//
//   relay_throughput [--devstack PATH] [--mib N]

#include "blocking_ws_client.h"
#include "devstack_relay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace {

constexpr qsizetype kPart = 262144;
using Clock = std::chrono::steady_clock;

struct Run {
  qint64 received = 0;
  bool intact = true;
  double ms = 0;
};

double megabytesPerSecond(qint64 bytes, double ms) { return bytes / 1e6 / (qMax(ms, 1.0) / 1000.0); }

// Checks what arrives against the bytes sent, in order.
struct Checker {
  const QByteArray &data;
  Run &run;
  void take(const char *bytes, qsizetype size) {
    if (run.received + size > data.size() ||
        std::memcmp(bytes, data.constData() + run.received, size_t(size)) != 0)
      run.intact = false;
    run.received += size;
  }
};

std::vector<Run> throughRelay(const DevstackRelay &relay, const QByteArray &data, int rounds) {
  const QByteArray room = "0123456789abcdef0123456789abcdef";
  std::vector<Run> runs;
  BlockingWsClient pc, phone;
  if (!pc.open(relay.port(), "/ws/" + room + "?role=pc&token=" + relay.token().toLatin1()) ||
      !phone.open(relay.port(), "/ws/" + room + "?role=phone")) {
    std::fprintf(stderr, "relay_throughput: the clients could not join the room\n");
    return runs;
  }
  // The computer learns that the phone is there before it starts.
  while (true) {
    const auto m = pc.receive();
    if (!m) return runs;
    if (m->kind == BlockingWsClient::Kind::text &&
        QByteArray(m->data, m->size).contains("peer-joined"))
      break;
  }
  for (int round = 0; round < rounds; ++round) {
    Run run;
    const Clock::time_point start = Clock::now();
    std::thread receiver([&] {
      Checker check{data, run};
      while (run.received < data.size()) {
        const auto m = phone.receive();
        if (!m) break;
        if (m->kind == BlockingWsClient::Kind::binary) check.take(m->data, m->size);
      }
      run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    });
    for (qsizetype offset = 0; offset < data.size(); offset += kPart)
      if (!pc.sendBinary(data.constData() + offset, qMin(kPart, data.size() - offset))) break;
    receiver.join();
    runs.push_back(run);
  }
  return runs;
}

Run throughPlainPipe(const QByteArray &data) {
  Run run;
  quint16 port = 0;
  const int listener = benchnet::listenLoopback(&port);
  const int sender = benchnet::connectLoopback(port);
  const int peer = benchnet::acceptOne(listener);
  const Clock::time_point start = Clock::now();
  std::thread receiver([&] {
    Checker check{data, run};
    QByteArray buffer(kPart, Qt::Uninitialized);
    while (run.received < data.size()) {
      const ssize_t n = ::recv(peer, buffer.data(), size_t(qMin(kPart, data.size() - run.received)), MSG_WAITALL);
      if (n <= 0) break;
      check.take(buffer.constData(), n);
    }
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  });
  // Each piece is copied into one reused buffer before it is written, as the computer client's
  // masking does: writing straight out of the large buffer costs far more on some machines than
  // the copy, and would make the plain connection look slow.
  QByteArray piece(kPart, Qt::Uninitialized);
  for (qsizetype offset = 0; offset < data.size(); offset += kPart) {
    const qsizetype size = qMin(kPart, data.size() - offset);
    std::memcpy(piece.data(), data.constData() + offset, size_t(size));
    if (!benchnet::sendAll(sender, piece.constData(), size)) break;
  }
  receiver.join();
  benchnet::closeSocket(sender);
  benchnet::closeSocket(peer);
  benchnet::closeSocket(listener);
  return run;
}

// The middle run by rate, and whether every run arrived whole.
struct Summary {
  double rate = 0;
  bool whole = true;
};
Summary summarise(const std::vector<Run> &runs, qint64 total, int rounds) {
  Summary s;
  std::vector<double> rates;
  for (const Run &r : runs) {
    rates.push_back(megabytesPerSecond(r.received, r.ms));
    s.whole = s.whole && r.intact && r.received == total;
  }
  s.whole = s.whole && int(runs.size()) == rounds;
  if (rates.empty()) return s;
  std::sort(rates.begin(), rates.end());
  s.rate = rates[rates.size() / 2];
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption devstackOption(
      QStringLiteral("devstack"), QStringLiteral("Path of vexal_devstack."), QStringLiteral("PATH"),
      QStringLiteral(VEXAL_DEVSTACK_PATH));
  const QCommandLineOption mibOption(QStringLiteral("mib"),
                                     QStringLiteral("MiB to send per round (default 256)."),
                                     QStringLiteral("N"), QStringLiteral("256"));
  const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                        QStringLiteral("Rounds of each path (default 5)."),
                                        QStringLiteral("N"), QStringLiteral("5"));
  parser.addOptions({devstackOption, mibOption, roundsOption});
  parser.process(app);
  const qint64 total = parser.value(mibOption).toLongLong() * 1024 * 1024;
  const int rounds = qMax(1, parser.value(roundsOption).toInt());

  QByteArray data(total, Qt::Uninitialized);
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);

  DevstackRelay relay(parser.value(devstackOption));
  if (!relay.ok()) {
    std::fprintf(stderr, "relay_throughput: %s\n", qPrintable(relay.error()));
    return 1;
  }
  const double relayCpuBefore = processCpuSeconds(relay.pid());
  const double selfCpuBefore = processCpuSeconds(QCoreApplication::applicationPid());
  const std::vector<Run> relayed = throughRelay(relay, data, rounds);
  const double relayCpu = processCpuSeconds(relay.pid()) - relayCpuBefore;
  const double clientsCpu = processCpuSeconds(QCoreApplication::applicationPid()) - selfCpuBefore;
  double relayWall = 0;
  for (const Run &r : relayed) relayWall += r.ms / 1000.0;
  std::vector<Run> plain;
  for (int round = 0; round < rounds; ++round) plain.push_back(throughPlainPipe(data));

  const Summary viaRelay = summarise(relayed, total, rounds);
  const Summary viaPlain = summarise(plain, total, rounds);
  const auto verdict = [](const Summary &s) { return s.whole ? "byte-identical" : "DIFFERENT BYTES"; };
  std::printf(
      "relay_throughput: %lld MiB pc -> relay -> phone in %lld-byte messages, median of %d: %.0f "
      "MB/s (%s)\n",
      static_cast<long long>(total >> 20), static_cast<long long>(kPart), rounds, viaRelay.rate,
      verdict(viaRelay));
  std::printf(
      "relay_throughput: CPU during the relay runs: relay %.2f s, the two clients %.2f s, wall "
      "%.2f s\n",
      relayCpu, clientsCpu, relayWall);
  std::printf(
      "relay_throughput: the same bytes through a plain loopback TCP connection, median of %d: "
      "%.0f MB/s (%s)\n",
      rounds, viaPlain.rate, verdict(viaPlain));
  std::printf("relay_throughput: relay / plain = %.2f (aim >= 0.50)\n",
              viaPlain.rate > 0 ? viaRelay.rate / viaPlain.rate : 0.0);
  return viaRelay.whole && viaPlain.whole ? 0 : 1;
}
