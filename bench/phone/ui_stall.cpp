// The longest time the UI thread is blocked while the send-to-phone work runs: 40 page images of
// 4 MiB are decoded and hashed (buildSharedFiles), then a 256 MiB file is sent by PcLink through
// the local relay. A 1 ms timer on the UI thread measures its worst lateness (aim: under 16 ms,
// one frame at 60 Hz).
#include "bench_link.h"
#include "stall_meter.h"
#include "studio/phone/pc_link.h"
#include "studio/phone/shared_files.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);

  QJsonArray items;
  for (int i = 0; i < 40; ++i)
    items.append(QJsonObject{
        {"src", QStringLiteral("data:image/png;base64,") +
                    QString::fromLatin1(benchNoise(4 * 1024 * 1024, i + 1).toBase64())}});
  const QByteArray big = benchNoise(256LL * 1024 * 1024, 99);
  const SharedFile file{
      QStringLiteral("big.bin"), QStringLiteral("application/octet-stream"), big,
      QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha1).toHex().left(16)),
      true};

  StallMeter meter;
  waitUntilDone([] { return true; });

  // Phase one: page images decoded and hashed.
  meter.reset();
  QElapsedTimer clock;
  clock.start();
  bool built = false;
  qsizetype records = 0;
  buildSharedFiles(items, {}).then([&](QList<SharedFile> files) {
    records = files.size();
    built = true;
  });
  waitUntilDone([&] { return built; });
  const double buildMs = clock.elapsed(), buildStall = meter.worstMs(), buildCpu = meter.worstCpuMs;

  // Phase two: the 256 MiB file through vexal_devstack's relay to a phone on another thread.
  DevstackRelay relay;
  if (!relay.ok()) {
    std::fprintf(stderr, "ui_stall: %s\n", qPrintable(relay.error()));
    return 1;
  }
  QTemporaryDir receive;
  BenchLink link(relay, receive.path(), file);
  const QString id = link.connectPhone();
  if (id.isEmpty()) {
    std::fprintf(stderr, "ui_stall: the phone could not join the room\n");
    return 1;
  }
  BlockingPhone &phone = link.phone();
  meter.reset();
  clock.restart();
  phone.get(id);
  waitUntilDone([&] { return phone.fileEnded.load(); });
  const double sendMs = clock.elapsed(), sendStall = meter.worstMs(), sendCpu = meter.worstCpuMs;
  QCoro::waitFor(link.link().dispose());

  std::printf(
      "ui_stall: 40 page images of 4 MiB decoded and hashed in %.0f ms (%lld records): "
      "worst timer lateness %.2f ms, worst UI-thread work between ticks %.2f ms\n",
      buildMs, qint64(records), buildStall, buildCpu);
  std::printf(
      "ui_stall: 256 MiB sent through the relay in %.0f ms: worst timer lateness %.2f ms, "
      "worst UI-thread work between ticks %.2f ms\n",
      sendMs, sendStall, sendCpu);
  std::printf(
      "ui_stall: worst overall lateness %.2f ms, worst UI-thread work %.2f ms (aim < 16 ms)\n",
      qMax(buildStall, sendStall), qMax(buildCpu, sendCpu));
  return 0;
}
