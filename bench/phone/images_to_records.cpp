// The page-image pipeline: the collection's 40 images of 4 MiB, as Base64 data URLs, turned into
// SharedFile records (decode, SHA-1, identifiers), timed next to `openssl base64 -d | openssl
// sha1` of the same text and bytes in the same run, and the worst UI-thread stall meanwhile.
// Aim: within 1.5 times the reference, no stall over 16 ms.
#include "bench_link.h"
#include "stall_meter.h"
#include "studio/phone/shared_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kImages = 40;
constexpr qint64 kImageBytes = 4 * 1024 * 1024;

// The same work with the openssl tools, one image after the other, as a shell would run it.
double referenceMs(const QString &folder) {
  QProcess shell;
  shell.setWorkingDirectory(folder);
  QElapsedTimer clock;
  clock.start();
  shell.start(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"),
               QStringLiteral("for f in *.b64; do openssl base64 -d -A -in \"$f\" | openssl sha1 "
                              ">/dev/null || exit 1; done")});
  if (!shell.waitForFinished(600000) || shell.exitCode() != 0) return -1;
  return clock.elapsed();
}

double pipelineMs(const QJsonArray &items, StallMeter &meter, qsizetype *records) {
  meter.reset();
  QElapsedTimer clock;
  clock.start();
  bool built = false;
  buildSharedFiles(items, {}).then([&](QList<SharedFile> files) {
    *records = files.size();
    built = true;
  });
  waitUntilDone([&] { return built; });
  return clock.elapsed();
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir folder;
  QJsonArray items;
  for (int i = 0; i < kImages; ++i) {
    const QByteArray base64 = benchNoise(kImageBytes, i + 1).toBase64();
    QFile f(QDir(folder.path()).filePath(QStringLiteral("%1.b64").arg(i, 2, 10, QLatin1Char('0'))));
    if (!f.open(QIODevice::WriteOnly) || f.write(base64) != base64.size()) return 1;
    items.append(QJsonObject{
        {"src", QStringLiteral("data:image/png;base64,") + QString::fromLatin1(base64)}});
  }
  StallMeter meter;
  waitUntilDone([] { return true; });

  // Two rounds each, interleaved, so that a burst of load from elsewhere hits both sides alike;
  // the better round of each counts.
  double best = 1e18, reference = 1e18, stall = 0, stallCpu = 0;
  qsizetype records = 0;
  for (int round = 0; round < 2; ++round) {
    const double ref = referenceMs(folder.path());
    if (ref < 0) {
      std::fprintf(stderr, "images_to_records: the openssl reference failed\n");
      return 1;
    }
    reference = qMin(reference, ref);
    best = qMin(best, pipelineMs(items, meter, &records));
    stall = qMax(stall, meter.worstMs());
    stallCpu = qMax(stallCpu, meter.worstCpuMs);
  }
  std::printf("images_to_records: %d images of 4 MiB to %lld records in %.0f ms on %d cores\n",
              kImages, qint64(records), best, QThread::idealThreadCount());
  std::printf("images_to_records: reference openssl base64 -d | openssl sha1: %.0f ms\n",
              reference);
  std::printf("images_to_records: ratio %.2f (aim <= 1.50)\n", best / reference);
  std::printf(
      "images_to_records: worst timer lateness %.2f ms, worst UI-thread work between ticks "
      "%.2f ms (aim < 16 ms)\n",
      stall, stallCpu);
  return 0;
}
