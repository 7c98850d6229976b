// From pressing "Send to phone" (openSendToPhone) to the dialog shown with 40 page images of
// about 4 MiB, and the UI thread's worst stall meanwhile. The page's answer to the collection
// arrives as the studio page sends it (messages of three images each) early in the collection
// window; the time beyond the window is the figure to watch (aim: under 300 ms, no stall over
// 16 ms). Also printed: when every tile has its picture.
#include "bench_link.h"
#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "stall_meter.h"
#include "studio/app/studio_controller.h"
#include "studio/phone/phone_file_tile.h"
#include "studio/phone/send_to_phone.h"
#include "studio/phone/send_to_phone_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kImages = 40;

// A PNG of about 4 MiB (noise does not compress); image `index` differs by trailing bytes that
// decoders ignore, so every picture has its own identifier and still decodes.
QByteArray picture(const QByteArray &base, int index) {
  QByteArray bytes = base;
  bytes.append(QByteArray::number(index).rightJustified(8, '0'));
  return bytes;
}

QByteArray noisePng() {
  QImage image(1180, 1180, QImage::Format_RGB888);
  const QByteArray noise = benchNoise(qint64(image.sizeInBytes()), 7);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), noise.constData() + qint64(y) * image.bytesPerLine(),
                size_t(image.bytesPerLine()));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG", 0);
  return bytes;
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());

  const QByteArray base = noisePng();
  QStringList messages;
  QJsonArray batch;
  for (int i = 0; i < kImages; ++i) {
    batch.append(QJsonObject{{"src", QStringLiteral("data:image/png;base64,") +
                                         QString::fromLatin1(picture(base, i).toBase64())}});
    if (batch.size() == 3 || i == kImages - 1) {
      messages << QString::fromUtf8(
          QJsonDocument(QJsonObject{{"type", "vexal-images"}, {"items", batch}})
              .toJson(QJsonDocument::Compact));
      batch = QJsonArray();
    }
  }

  QWidget window;
  window.resize(1440, 900);
  window.show();
  StudioController controller(std::nullopt, []() -> QCoro::Task<std::optional<QString>> {
    co_return QStringLiteral("bench-token");
  });
  // The page's messages count only from the studio page.
  controller.onMainLoadStart(controller.homeUrl());
  const double window_ms = double(controller.timings().collectWindow.count());

  StallMeter meter;
  waitUntilDone([] { return true; });
  meter.reset();
  QElapsedTimer clock;
  clock.start();
  openSendToPhone(&window, controller.phoneFeed());
  // The page answers shortly after the request, one message after another.
  for (int i = 0; i < messages.size(); ++i)
    QTimer::singleShot(100 + 20 * i, &controller, [&controller, text = messages.at(i)] {
      controller.receiveMainMessageForTesting(text);
    });

  // The collection window ends when the controller stops collecting; what the page's messages
  // cost on the way in is the message reader's, what follows is the dialog's own.
  double collectedMs = -1, windowStall = 0, windowCpu = 0;
  QObject::connect(&controller, &StudioController::collectingImagesChanged, &controller, [&] {
    if (collectedMs < 0 && !controller.collectingImages() && clock.elapsed() > 50) {
      collectedMs = clock.elapsed();
      windowStall = meter.worstMs();
      windowCpu = meter.worstCpuMs;
      meter.reset();
    }
  });
  SendToPhoneDialog *dialog = nullptr;
  waitUntilDone([&] {
    dialog = window.findChild<SendToPhoneDialog *>();
    return dialog && dialog->isVisible();
  });
  const double shownMs = clock.elapsed();
  const double stall = meter.worstMs(), stallCpu = meter.worstCpuMs;
  const qsizetype tiles = dialog->tiles().size();
  waitUntilDone([&] {
    for (PhoneFileTile *tile : dialog->tiles())
      if (tile->thumbnail().isNull()) return false;
    return true;
  });
  const double picturesMs = clock.elapsed();
  const double picturesStall = meter.worstMs(), picturesCpu = meter.worstCpuMs;
  dialog->closeDialog();

  std::printf("send_dialog_open: %d page images of %.1f MiB in %lld messages\n", kImages,
              base.size() / 1048576.0, qint64(messages.size()));
  std::printf(
      "send_dialog_open: collection window over after %.0f ms (%.0f ms set); the page's "
      "messages meanwhile: worst timer lateness %.2f ms, worst UI-thread work %.2f ms\n",
      collectedMs, window_ms, windowStall, windowCpu);
  std::printf(
      "send_dialog_open: dialog shown with %lld tiles after %.0f ms: %.0f ms beyond the "
      "collection window's end, %.0f ms beyond its set length (aim < 300 ms)\n",
      qint64(tiles), shownMs, shownMs - collectedMs, shownMs - window_ms);
  std::printf(
      "send_dialog_open: from the window's end to shown: worst timer lateness %.2f ms, "
      "worst UI-thread work between ticks %.2f ms (aim < 16 ms)\n",
      stall, stallCpu);
  std::printf(
      "send_dialog_open: every tile's picture after %.0f ms; worst lateness until then "
      "%.2f ms, worst UI-thread work %.2f ms\n",
      picturesMs, picturesStall, picturesCpu);
  return 0;
}
