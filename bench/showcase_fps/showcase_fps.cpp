// showcase_fps: frames the home screen's showcase paints per second while it animates without a
// pause for 5 s: the deck (420 x 800 window, one flip after another) and the carousel (1440 x 900
// window, one page after another), with twelve saved pictures. Runs on the platform the
// environment gives (offscreen when none is set). Aim: at least 54.

#include "screens/widgets/showcase_card_stack.h"

#include "bench_home.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

void writePictures(const QString &folder) {
  QDir().mkpath(folder);
  for (int i = 0; i < 12; ++i) {
    QImage image(1024, 1024, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1024, 1024);
    g.setColorAt(0, QColor::fromHsv(i * 30, 120, 230));
    g.setColorAt(1, QColor::fromHsv(i * 30 + 20, 200, 90));
    p.fillRect(image.rect(), g);
    p.end();
    image.save(folder + QStringLiteral("/vexal_bench_%1.png").arg(i));
  }
}

// Animates `stack` for 5 s after a 1 s warm-up and answers the frames per second.
double measure(QApplication &app, QWidget &window, ShowcaseCardStack &stack) {
  window.show();
  // Keeps an animation running at all times: the next flip or page as soon as one ends.
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, &stack, [&stack] {
    if (stack.isCarousel()) {
      if (!stack.isPaging()) stack.animateToPage(stack.page() + 1, ShowcaseCardStack::pageMs);
    } else {
      stack.flip();
    }
  });
  driver.start(1);
  qint64 startFrames = 0;
  double fps = 0;
  QElapsedTimer clock;
  QTimer::singleShot(1000, Qt::PreciseTimer, &app, [&] {
    startFrames = stack.framesPainted();
    clock.start();
    QTimer::singleShot(5000, Qt::PreciseTimer, &app, [&] {
      fps = (stack.framesPainted() - startFrames) / (clock.nsecsElapsed() / 1e9);
      app.quit();
    });
  });
  app.exec();
  window.hide();
  return fps;
}

}  // namespace

int main(int argc, char **argv) {
  const BenchHome home;
  QApplication app(argc, argv);
  writePictures(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Vexal");

  QWidget phone;
  phone.resize(420, 800);
  auto *deck = new ShowcaseCardStack(std::chrono::hours(1), &phone);
  (new QVBoxLayout(&phone))->addWidget(deck);
  const double deckFps = measure(app, phone, *deck);

  QWidget desktop;
  desktop.resize(1440, 900);
  auto *carousel = new ShowcaseCardStack(std::chrono::hours(1), &desktop);
  (new QVBoxLayout(&desktop))->addWidget(carousel);
  const double carouselFps = measure(app, desktop, *carousel);

  std::printf("showcase_fps (platform %s, %lld cards)\n",
              qPrintable(QGuiApplication::platformName()),
              static_cast<long long>(carousel->cards().size()));
  std::printf("  deck:     %.1f frames per second (aim >= 54)\n", deckFps);
  std::printf("  carousel: %.1f frames per second (aim >= 54)\n", carouselFps);
  return 0;
}
