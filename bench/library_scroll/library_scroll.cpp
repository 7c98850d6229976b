// library_scroll: the library grid with a thousand saved pictures (800 x 800 JPEG), scrolled from
// top to bottom in 5 s in a 420 x 800 window. Prints the frames painted per second, the longest
// time the UI thread spent painting one frame, and how long the last screen of tiles took to
// show its thumbnails after the scroll stopped. Aim: 54 frames per second or more, no frame
// longer than 16 ms.

#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_screen.h"
#include "screens/library/thumbnail_loader.h"
#include "ui/screen_stack.h"

#include "bench_home.h"
#include "bench_pictures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kPictures = 1000;

// Times every paint of the grid's viewport.
class PaintClock : public QObject {
 public:
  qint64 frames = 0;
  qint64 longestNs = 0;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Paint) return false;
    QElapsedTimer t;
    t.start();
    static_cast<QWidget *>(watched)->removeEventFilter(this);
    QApplication::sendEvent(watched, event);
    watched->installEventFilter(this);
    longestNs = std::max(longestNs, t.nsecsElapsed());
    ++frames;
    return true;
  }
};

}  // namespace

int main(int argc, char **argv) {
  const BenchHome home;
  QApplication app(argc, argv);
  Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
  std::fprintf(stderr, "writing %d pictures…\n", kPictures);
  writeGradientPictures(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Vexal",
                        kPictures, QStringLiteral("bench_"));

  ScreenStack stack;
  stack.resize(420, 800);
  auto *library = new LibraryScreen;
  stack.push(library, ScreenTransition::none());
  stack.show();
  LibraryGrid *grid = library->findChild<LibraryGrid *>();
  PaintClock clock;

  QElapsedTimer scrollClock;
  QElapsedTimer settleClock;
  double fps = 0;
  double settleMs = -1;
  QTimer driver;
  driver.setTimerType(Qt::PreciseTimer);
  QObject::connect(&driver, &QTimer::timeout, &app, [&] {
    QScrollBar *bar = grid->verticalScrollBar();
    const double t = std::min(1.0, scrollClock.nsecsElapsed() / 5e9);
    bar->setValue(int(bar->maximum() * t));
    grid->viewport()->repaint();
    if (t < 1) return;
    driver.stop();
    fps = clock.frames / (scrollClock.nsecsElapsed() / 1e9);
    settleClock.start();
    auto *watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, &app, [&, watch] {
      const QStringList files = library->files();
      for (int i = std::max(0, int(files.size()) - 18); i < files.size(); ++i)
        if (grid->thumbnails()->state(files[i]) != ThumbnailLoader::State::ready) return;
      settleMs = settleClock.nsecsElapsed() / 1e6;
      watch->stop();
      app.quit();
    });
    watch->start(5);
  });
  auto *wait = new QTimer(&app);
  QObject::connect(wait, &QTimer::timeout, &app, [&, wait] {
    if (library->isLoading()) return;
    wait->stop();
    grid->viewport()->installEventFilter(&clock);
    scrollClock.start();
    driver.start(16);
  });
  wait->start(10);
  app.exec();
  std::printf(
      "library_scroll: %d pictures, %.1f frames/s while scrolling, longest frame %.2f ms, "
      "last screen of thumbnails after %.0f ms\n",
      int(library->files().size()), fps, clock.longestNs / 1e6, settleMs);
  return 0;
}
