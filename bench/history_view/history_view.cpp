// history_view: the picture history with 10,000 pictures (small JPEGs on disk, each saved once),
// next to the library screen on the same 10,000 files as the reference, in the same run and the
// same 420 x 800 window. For each screen: the time from pushing it to its first screen painted
// with every thumbnail on it, then a scroll of 20,000 pixels in 5 s, with the UI thread's work
// per frame (scroll and paint; the 95th percentile and the worst) and the longest time between
// two frames (anything else the UI thread did meanwhile: pages of the history arriving, decoded
// thumbnails). Aim: the first screen within 300 ms, every frame within 16 ms.

#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "screens/library/history_list.h"
#include "screens/library/history_screen.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_screen.h"
#include "screens/library/thumbnail_loader.h"
#include "services/history_store.h"
#include "ui/screen_stack.h"

#include "bench_home.h"
#include "bench_pictures.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPictures = 10000;
constexpr int kScrollPixels = 20000;
constexpr double kScrollSeconds = 5;

struct Figures {
  double firstScreenMs = -1;
  double p95FrameMs = 0;
  double worstFrameMs = 0;
  double worstGapMs = 0;
  int frames = 0;
};

// What the benchmark needs to know of a screen: its scroll area and whether every thumbnail on
// screen is decoded.
struct Probe {
  QAbstractScrollArea *area;
  std::function<bool()> settled;
};

// Runs the event loop until `done` answers true (checked every millisecond).
void runUntil(const std::function<bool()> &done) {
  QEventLoop loop;
  QTimer check;
  check.setTimerType(Qt::PreciseTimer);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  check.start(1);
  if (!done()) loop.exec();
}

Figures measure(ScreenStack &stack, Screen *screen, const std::function<Probe(Screen *)> &probe) {
  Figures figures;
  QElapsedTimer clock;
  clock.start();
  stack.push(screen, ScreenTransition::none());
  const Probe p = probe(screen);
  runUntil(p.settled);
  p.area->viewport()->repaint();
  figures.firstScreenMs = clock.nsecsElapsed() / 1e6;

  std::vector<double> work;
  QElapsedTimer scroll;
  scroll.start();
  qint64 lastTick = -1;
  QScrollBar *bar = p.area->verticalScrollBar();
  QEventLoop loop;
  QTimer driver;
  driver.setTimerType(Qt::PreciseTimer);
  QObject::connect(&driver, &QTimer::timeout, &loop, [&] {
    const qint64 now = scroll.nsecsElapsed();
    if (lastTick >= 0) figures.worstGapMs = std::max(figures.worstGapMs, (now - lastTick) / 1e6);
    lastTick = now;
    const double t = std::min(1.0, now / (kScrollSeconds * 1e9));
    QElapsedTimer frame;
    frame.start();
    bar->setValue(int(kScrollPixels * t));
    p.area->viewport()->repaint();
    work.push_back(frame.nsecsElapsed() / 1e6);
    if (t >= 1) loop.quit();
  });
  driver.start(16);
  loop.exec();
  std::sort(work.begin(), work.end());
  figures.frames = int(work.size());
  figures.p95FrameMs = work[std::min(work.size() - 1, size_t(work.size() * 0.95))];
  figures.worstFrameMs = work.back();
  stack.pop();
  return figures;
}

// The history: each picture saved once into the library folder, a minute apart, the newest last;
// every third sent to the phone as well.
bool fillHistory(HistoryStore &store, const QString &folder) {
  bool opened = false;
  bool done = false;
  auto open = [&]() -> QCoro::Task<> {
    QCoro::Task<bool> opening = store.open();
    opened = co_await opening;
    done = true;
  };
  open();
  runUntil([&] { return done; });
  if (!opened) return false;
  for (int i = 0; i < kPictures; ++i) {
    HistoryEvent e;
    e.sha1 = QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha1);
    e.kind = HistoryEvent::Kind::saved;
    e.at = 1700000000000 + qint64(i) * 60000;
    e.path = folder + QStringLiteral("/bench_%1.jpg").arg(i);
    e.size = QFileInfo(e.path).size();
    e.type = QStringLiteral("image/jpeg");
    store.record(e);
    if (i % 3 == 0) {
      e.kind = HistoryEvent::Kind::sentToPhone;
      e.at += 1000;
      e.path.clear();
      store.record(e);
    }
  }
  bool flushed = false;
  done = false;
  auto flush = [&]() -> QCoro::Task<> {
    QCoro::Task<bool> flushing = store.flush();
    flushed = co_await flushing;
    done = true;
  };
  flush();
  runUntil([&] { return done; });
  return flushed;
}

void print(const char *name, const Figures &f) {
  std::printf(
      "  %-8s first screen with thumbnails %6.1f ms | %4d frames: work p95 %5.2f ms, worst %5.2f "
      "ms | longest gap between frames %5.1f ms\n",
      name, f.firstScreenMs, f.frames, f.p95FrameMs, f.worstFrameMs, f.worstGapMs);
}

}  // namespace

int main(int argc, char **argv) {
  const BenchHome home;
  QApplication app(argc, argv);
  Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Vexal";
  std::fprintf(stderr, "writing %d pictures…\n", kPictures);
  writeGradientPictures(folder, kPictures, QStringLiteral("bench_"), 256);
  HistoryStore store(home.path() + "/history.sqlite", {250, 1000});
  std::fprintf(stderr, "recording their history…\n");
  if (!fillHistory(store, folder)) {
    std::fprintf(stderr, "history_view: the history could not be written\n");
    return 1;
  }

  ScreenStack stack;
  stack.resize(420, 800);
  stack.push(new Screen, ScreenTransition::none());
  stack.show();

  const Figures library = measure(stack, new LibraryScreen, [](Screen *s) {
    auto *screen = static_cast<LibraryScreen *>(s);
    LibraryGrid *grid = screen->findChild<LibraryGrid *>();
    return Probe{grid, [screen, grid] {
                   if (screen->isLoading() || screen->files().isEmpty()) return false;
                   const QStringList files = screen->files();
                   for (int i = 0; i < files.size(); ++i) {
                     if (!grid->tileRect(i).intersects(grid->viewport()->rect())) {
                       if (grid->tileRect(i).top() > grid->viewport()->height()) break;
                       continue;
                     }
                     if (grid->thumbnails()->state(files[i]) != ThumbnailLoader::State::ready)
                       return false;
                   }
                   return true;
                 }};
  });
  const Figures history = measure(stack, new HistoryScreen(store), [](Screen *s) {
    auto *screen = static_cast<HistoryScreen *>(s);
    HistoryList *list = screen->list();
    return Probe{
        list, [screen, list] {
          if (screen->isLoading() || screen->entries().isEmpty()) return false;
          const QList<HistoryEntry> &entries = screen->entries();
          for (int i = 0; i < entries.size(); ++i) {
            if (list->rowRect(i).top() > list->viewport()->height()) break;
            if (list->thumbnails()->state(entries[i].shownFile()) != ThumbnailLoader::State::ready)
              return false;
          }
          return true;
        }};
  });
  std::printf("history_view: %d pictures, 420 x 800, a scroll of %d px in %.0f s\n", kPictures,
              kScrollPixels, kScrollSeconds);
  print("history", history);
  print("library", library);
  std::printf("  aim: first screen within 300 ms, every frame within 16 ms\n");
  return 0;
}
