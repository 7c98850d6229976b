/*
 * Helpers for running the studio with nothing behind it: an incompressible noise PNG, with
 * numbered copies of it to serve, loopback names for every studio host, and an environment that
 * keeps the studio's data and browser profile inside the benchmark home. useOfflineStudio sets the
 * environment variables first and registers the known folders and preferences after them, in that
 * order.
 */
#include "offline_studio.h"

#include "bench_home.h"
#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "platform/qt_preferences.h"
#include "platform/web/browser_profile.h"
#include "stall_meter.h"
#include "studio/config/studio_hosts.h"

#include <QBuffer>
#include <QImage>

#include <cstring>

QByteArray noisePng(quint64 seed) {
  QImage image(1180, 1180, QImage::Format_RGB888);
  // There is one noise byte per image byte, copied one scan line at a time from each row's start,
  // so the pixels carry no pattern for PNG to compress.
  const QByteArray noise = benchNoise(qint64(image.sizeInBytes()), seed);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), noise.constData() + qint64(y) * image.bytesPerLine(),
                size_t(image.bytesPerLine()));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG", 0);
  return bytes;
}

QByteArray numberedPicture(const QByteArray &base, int index) {
  // Index 7 appends "00000007", so each index below 100,000,000 adds exactly eight bytes.
  return base + QByteArray::number(index).rightJustified(8, '0');
}

QString useLoopbackStudioHosts(quint16 port) {
  const QString origin = QStringLiteral("http://gemini.localhost:%1").arg(port);
  // Each host is a .localhost name on the same port, so all of them reach the one loopback server.
  StudioHosts::setForTesting({origin,
                              QStringLiteral("http://accounts.localhost:%1").arg(port),
                              QStringLiteral("http://myaccount.localhost:%1").arg(port),
                              QStringLiteral("http://accounts.youtube.localhost:%1").arg(port),
                              {}});
  return origin;
}

void useOfflineStudio(const BenchHome &home) {
  qputenv("VEXAL_DATA_DIR", (home.path() + "/studio").toUtf8());
  // No relay is needed; a closed loopback port keeps the phone link on this machine.
  qputenv("VEXAL_RELAY", "http://127.0.0.1:9");
  Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
  Platform::registerPreferences(std::make_unique<QtPreferences>());
  web::BrowserProfile::setStoragePath(home.path() + "/studio/browser");
}
