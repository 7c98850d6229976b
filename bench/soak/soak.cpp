// soak: the screens that hold the browser engine and the phone link, opened and closed many times
// in one process against vexal_devstack and the real engine, and what the process holds after:
//   1. the send-to-phone dialog 200 times over the studio, with a few page pictures offered (its
//      feed gathers them, its tiles show them, its link joins a room on the relay each time);
//   2. the studio 50 times: started from a fresh home screen on the stand-in's demo studio page,
//      waited until ready, then closed as the app flow closes it (the home screen replaced);
//   3. the web app screen 50 times on a stand-in page, left with the back request;
//   4. for comparison, a bare view of the engine (none of the studio's code) 50 times on the same
//      demo studio page, in the same profile: what the engine keeps per page by itself.
// After the first round and at checkpoints it prints, each next to its value after the first
// round: the threads, open files, sockets; the resident memory (RSS), its anonymous part, and the
// heap in use (what malloc handed out and has not had back, unlike RSS blind to what the
// allocator keeps after a free); the engine's processes (every process below this one but the
// stand-in), their summed RSS and its anonymous part (what the engine allocated; the pages of
// its library are shared with every other program of the machine that maps it, so their shares
// (PSS) move with programs that have nothing to do with this one); in part 1 the studio page's
// script heap after a full garbage collection. The aim: under 5 % growth after the first round;
// threads, open files, sockets and engine processes may also grow by 0-2. Before each measurement
// the event loop settles: deferred deletions done, freed memory given back, the engine's
// renderers down to their number at rest (capped), the counts still for half a second. Where RSS
// grew beyond the aim, a line tells where the growth lies; the last line tells how much of RSS
// malloc kept free.
//
// The service token lives in the secret store, so run it inside a D-Bus session with a keyring:
//   dbus-run-session -- scripts/with-keyring build/bench/soak/soak
#include "app/app_flow.h"
#include "bench_home.h"
#include "devstack_relay.h"
#include "platform/memory_policy.h"
#include "platform/web/browser_profile.h"
#include "platform/web/web_view_handle.h"
#include "process_tree.h"
#include "screens/home_screen.h"
#include "screens/in_app_web_view_screen.h"
#include "stand_in.h"
#include "studio_page.h"
#include "studio/app/studio_controller.h"
#include "studio/phone/phone_file_tile.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/phone/send_to_phone_feed.h"
#include "studio/sidebar/send_to_phone_button.h"
#include "studio/surface/studio_surface.h"
#include "ui/screen_stack.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int kDialogs = 200;
constexpr int kStudios = 50;
constexpr int kWebApps = 50;
constexpr int kPagePictures = 3;
const QString kName = QStringLiteral("Soak");
// What the dialog says once its link has joined the room on the relay.
const QString kLinkInRoom = QStringLiteral("Scan the QR code with your phone");

// What the process holds at one moment.
struct Holdings {
  qint64 threads = 0;
  qint64 files = 0;
  qint64 sockets = 0;
  qint64 engineProcesses = 0;
  qint64 residentKb = 0;
  qint64 anonymousKb = 0;
  qint64 heapKb = 0;
  qint64 heapFreeKb = 0;  // freed, and kept by malloc in its arenas for later
  qint64 engineResidentKb = 0;
  qint64 engineAnonymousKb = 0;
  qint64 pageScriptKb = 0;
};

struct Figure {
  const char *name;
  qint64 Holdings::*field;
  bool count;             // counts may grow by 0-2; memory only by under 5 %
  bool pageOnly = false;  // measured only while a page is open
};

const Figure kFigures[] = {
    {"threads", &Holdings::threads, true},
    {"files", &Holdings::files, true},
    {"sockets", &Holdings::sockets, true},
    {"engine procs", &Holdings::engineProcesses, true},
    {"RSS MiB", &Holdings::residentKb, false},
    {"anon MiB", &Holdings::anonymousKb, false},
    {"heap MiB", &Holdings::heapKb, false},
    {"engine RSS MiB", &Holdings::engineResidentKb, false},
    {"engine anon MiB", &Holdings::engineAnonymousKb, false},
    {"page JS MiB", &Holdings::pageScriptKb, false, true},
};

constexpr double kAimPercent = 5;
constexpr qint64 kAimCount = 2;

double growthPercent(qint64 reference, qint64 value) {
  return reference == 0 ? (value == 0 ? 0 : 100)
                        : 100.0 * double(value - reference) / double(reference);
}

bool withinAim(const Figure &f, qint64 reference, qint64 value) {
  if (growthPercent(reference, value) < kAimPercent) return true;
  return f.count && value - reference <= kAimCount;
}

// A count as it is, memory in MiB.
QString shown(const Figure &f, qint64 value) {
  return f.count ? QString::number(value) : QString::number(value / 1024.0, 'f', 1);
}

// The open file descriptors of this process, and how many of them are sockets.
void countFiles(Holdings &h) {
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return;
  const int own = dirfd(dir);
  while (const dirent *entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
    ++h.files;
    char target[64] = {};
    const QByteArray path = QByteArray("/proc/self/fd/") + entry->d_name;
    if (readlink(path.constData(), target, sizeof target - 1) > 0 &&
        QByteArray(target).startsWith("socket:"))
      ++h.sockets;
  }
  closedir(dir);
}

qint64 countThreads() {
  DIR *dir = opendir("/proc/self/task");
  if (!dir) return 0;
  qint64 n = 0;
  while (const dirent *entry = readdir(dir)) n += entry->d_name[0] != '.';
  closedir(dir);
  return n;
}

// The browser engine's processes: everything below this process but the stand-in's tree.
QList<qint64> engineProcesses(qint64 standIn) {
  QList<qint64> engine = descendantsOf(getpid());
  engine.removeOne(standIn);
  for (qint64 below : descendantsOf(standIn)) engine.removeOne(below);
  return engine;
}

int countRenderers(qint64 standIn) {
  int n = 0;
  for (qint64 pid : engineProcesses(standIn))
    n += commandLineOf(pid).contains(QStringLiteral("--type=renderer"));
  return n;
}

Holdings measure(qint64 standIn, bool withMemory) {
  Holdings h;
  h.threads = countThreads();
  countFiles(h);
  const QList<qint64> engine = engineProcesses(standIn);
  h.engineProcesses = engine.size();
  if (!withMemory) return h;
  h.residentKb = residentKb(getpid());
  // The rest of the resident memory is pages of files (the engine's library as more of its code
  // runs) and shared memory.
  h.anonymousKb = residentAnonymousKb(getpid());
  // What malloc has handed out and not been given back, in every arena: unlike the resident
  // memory, it does not keep what the allocator holds on to after a free.
  const struct mallinfo2 heap = mallinfo2();
  h.heapKb = qint64(heap.uordblks + heap.hblkhd) / 1024;
  h.heapFreeKb = qint64(heap.fordblks) / 1024;
  for (qint64 pid : engine) {
    h.engineResidentKb += residentKb(pid);
    h.engineAnonymousKb += residentAnonymousKb(pid);
  }
  return h;
}

void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Lets what the last round closed go, then measures: deferred deletions done, the engine's
// renderers down to `renderersAtRest` (at most 15 s), threads, files, sockets and engine
// processes unchanged for half a second (at most 10 s). With `pageHeapKb` (an open page's script
// heap after a full garbage collection) the page is measured at the same point every time.
Holdings settle(qint64 standIn, int renderersAtRest,
                const std::function<qint64()> &pageHeapKb = {}) {
  runDeferredDeletes();
  waitFor(
      [&] {
        runDeferredDeletes();
        return countRenderers(standIn) <= renderersAtRest;
      },
      15000);
  Holdings last = measure(standIn, false);
  QElapsedTimer still;
  still.start();
  waitFor(
      [&] {
        runDeferredDeletes();
        const Holdings now = measure(standIn, false);
        if (now.threads != last.threads || now.files != last.files || now.sockets != last.sockets ||
            now.engineProcesses != last.engineProcesses) {
          last = now;
          still.restart();
        }
        return still.elapsed() >= 500;
      },
      10000);
  // Freed memory is given back once requests stop coming; this request comes last.
  const QFuture<void> given = giveFreedMemoryBackSoon();
  waitFor([&] { return given.isFinished(); }, 10000);
  const qint64 pageKb = pageHeapKb ? pageHeapKb() : 0;
  Holdings h = measure(standIn, true);
  h.pageScriptKb = pageKb;
  return h;
}

// One part's checkpoints against its first round, printed as they come.
class Part {
 public:
  Part(const char *title, const char *unit, bool withPage = false)
      : _unit(unit), _withPage(withPage) {
    std::printf("\n%s\n  %-22s", title, "after");
    for (const Figure &f : kFigures)
      if (shows(f)) std::printf(" %17s", f.name);
    std::printf("\n");
    std::fflush(stdout);
  }

  void checkpoint(int rounds, const Holdings &h) {
    if (!_reference) _reference = h;
    _last = h;
    _rounds = rounds;
    const QString label = QStringLiteral("%1 %2%3")
                              .arg(rounds)
                              .arg(QString::fromLatin1(_unit))
                              .arg(rounds == 1 ? QStringLiteral(" (reference)") : QString());
    std::printf("  %-22s", qPrintable(label));
    for (const Figure &f : kFigures) {
      if (!shows(f)) continue;
      const qint64 value = h.*f.field;
      const qint64 reference = (*_reference).*f.field;
      std::printf(" %8s %+6.1f%%", qPrintable(shown(f, value)), growthPercent(reference, value));
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  // "flat" when every figure's growth after the first round is within the aim, else "grows" with
  // the figures that grew.
  void verdict(const char *name) const {
    if (!_reference) return;
    QStringList grew;
    for (const Figure &f : kFigures) {
      if (!shows(f)) continue;
      const qint64 reference = (*_reference).*f.field;
      const qint64 value = _last.*f.field;
      if (!withinAim(f, reference, value))
        grew << QStringLiteral("%1 %2 -> %3")
                    .arg(QString::fromLatin1(f.name), shown(f, reference), shown(f, value));
    }
    std::printf(
        "  %s: %s (aim: growth under %.0f %% after the first round; threads, files, "
        "sockets and engine procs may also grow by 0-%lld)%s%s\n",
        name, grew.isEmpty() ? "flat" : "grows", kAimPercent, qint64(kAimCount),
        grew.isEmpty() ? "" : ": ", qPrintable(grew.join(QStringLiteral(", "))));
    // Where a resident growth lies: what malloc handed out and still counts as held (heap in
    // use), what it has been given back and keeps in its arenas (free in the heap), the rest of
    // the anonymous memory (thread stacks, the engine's own pools), and pages of files and shared
    // memory.
    const auto growthMiB = [this](qint64 Holdings::*field) {
      return double(_last.*field - (*_reference).*field) / 1024.0;
    };
    if (growthPercent(_reference->residentKb, _last.residentKb) >= kAimPercent) {
      const double heap = growthMiB(&Holdings::heapKb);
      const double heapFree = growthMiB(&Holdings::heapFreeKb);
      const double anonymous = growthMiB(&Holdings::anonymousKb);
      const double resident = growthMiB(&Holdings::residentKb);
      std::printf(
          "    RSS %+.1f MiB: heap in use %+.1f MiB, free in the heap (kept by malloc) %+.1f MiB, "
          "other anonymous memory (stacks, the engine's pools) %+.1f MiB, files and shared "
          "memory %+.1f MiB\n",
          resident, heap, heapFree, anonymous - heap - heapFree, resident - anonymous);
    }
    std::fflush(stdout);
  }

  // The heap's growth per round after the first, in KiB.
  double heapGrowthPerRoundKb() const {
    return _rounds > 1 ? double(_last.heapKb - _reference->heapKb) / (_rounds - 1) : 0;
  }

 private:
  bool shows(const Figure &f) const { return _withPage || !f.pageOnly; }

  const char *_unit;
  bool _withPage;
  std::optional<Holdings> _reference;
  Holdings _last;
  int _rounds = 0;
};

bool checkpointAt(int round, int every) { return round == 1 || round % every == 0; }

// The studio on `home`'s studio page, started with its button and waited until its page reports
// ready; none when it did not within a minute.
StudioController *startStudio(HomeScreen *home) {
  if (!waitFor([&] { return home->urlFetched() && !home->webViewUrl().isEmpty(); }, 20000))
    return nullptr;
  home->findChild<QAbstractButton *>(QStringLiteral("startStudioButton"))->click();
  StudioController *controller = nullptr;
  const bool ready = waitFor(
      [&] {
        StudioSurface *s = home->studioSurface();
        controller = s ? s->controller() : nullptr;
        return controller && controller->mainView() && controller->mainOnGemini() &&
               !controller->splashVisible() && !controller->signInRedirected();
      },
      60000);
  return ready ? controller : nullptr;
}

// A fresh home screen in place of every screen, as after a sign-in; the one it replaces, with its
// studio, goes. Answers the new one once the old one is deleted (at most 10 s).
HomeScreen *replaceHome(AppFlow &flow, HomeScreen *old) {
  const QPointer<HomeScreen> leaving(old);
  HomeScreen *home = flow.showHome(kName);
  waitFor(
      [&] {
        runDeferredDeletes();
        return !leaving;
      },
      10000);
  return home;
}

// Opens the send-to-phone dialog over the studio, waits until every tile shows its picture and
// the link is in its room, then closes it and waits until it is deleted.
bool sendToPhoneRound(StudioSurface *surface) {
  StudioController *controller = surface->controller();
  surface->findChild<SendToPhoneButton *>()->click();
  QPointer<SendToPhoneDialog> dialog;
  const bool shown = waitFor(
      [&] {
        dialog = surface->window()->findChild<SendToPhoneDialog *>();
        if (!dialog || !dialog->isVisible() || dialog->tiles().size() < kPagePictures) return false;
        for (PhoneFileTile *tile : dialog->tiles())
          if (tile->thumbnail().isNull()) return false;
        return dialog->statusText() == kLinkInRoom;
      },
      60000);
  if (!shown) {
    std::fprintf(stderr, "soak: the dialog did not show its %d pictures in the room (%s)\n",
                 kPagePictures, dialog ? qPrintable(dialog->statusText()) : "no dialog");
    return false;
  }
  dialog->closeDialog();
  return waitFor(
      [&] {
        runDeferredDeletes();
        return !dialog && !controller->phoneFeed()->preparing();
      },
      10000);
}

// Pushes the web app screen on `url` as the app flow does, waits until its page has loaded, then
// leaves it with the back request and waits until it is deleted.
bool webAppRound(AppFlow &flow, ScreenStack &stack, const QString &url) {
  const QPointer<InAppWebViewScreen> screen(new InAppWebViewScreen(url, true, true));
  flow.push(screen);
  const bool loaded = waitFor(
      [&] {
        return screen && stack.top() == screen && !stack.isAnimating() && screen->viewHandle() &&
               !screen->isLoading() && !screen->isConnecting();
      },
      30000);
  if (!loaded || screen->hasError()) {
    std::fprintf(stderr, "soak: the web app screen did not load %s\n", qPrintable(url));
    return false;
  }
  stack.requestBack();
  return waitFor(
      [&] {
        runDeferredDeletes();
        return !screen && !stack.isAnimating();
      },
      10000);
}

// A bare view of the engine in the shared profile, without the studio's code, on `url` until it
// has loaded, then deleted.
bool bareEngineRound(const QString &url) {
  auto view = std::make_unique<QWebEngineView>();
  view->setPage(new QWebEnginePage(web::BrowserProfile::shared().profile(), view.get()));
  view->resize(1440, 900);
  view->show();
  bool loaded = false;
  QObject::connect(view->page(), &QWebEnginePage::loadFinished, view.get(),
                   [&loaded](bool ok) { loaded = ok; });
  view->load(QUrl(url));
  if (!waitFor([&] { return loaded; }, 30000)) {
    std::fprintf(stderr, "soak: the bare view did not load %s\n", qPrintable(url));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const BenchHome home;
  qputenv("VEXAL_DATA_DIR", (home.path() + "/studio").toUtf8());
  // gc() and the script heap's exact size in pages, for measuring the studio page's script heap
  // after a full collection.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") +
                                            " --js-flags=--expose-gc --enable-precise-memory-info");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  DevstackRelay devstack;
  if (!devstack.ok()) {
    std::fprintf(stderr, "soak: %s\n", qPrintable(devstack.error()));
    return 2;
  }
  const qint64 standIn = devstack.pid();
  qputenv("VEXAL_RELAY", devstack.baseUrl().toUtf8());
  useStandIn(devstack);
  web::BrowserProfile::setStoragePath(home.path() + "/studio/browser");
  if (const QString failed = signInAsStandInUser(devstack); !failed.isEmpty()) {
    std::fprintf(stderr, "soak: %s\n", qPrintable(failed));
    return 2;
  }

  ScreenStack stack;
  stack.resize(1440, 900);
  AppFlow flow(stack);
  HomeScreen *homeScreen = flow.showHome(kName);
  stack.show();
  std::printf(
      "soak (platform %s): what the process holds after opening and closing each screen; "
      "each figure with its growth since the first round\n",
      qPrintable(QGuiApplication::platformName()));

  // 1. The send-to-phone dialog over one studio.
  StudioController *controller = startStudio(homeScreen);
  if (!controller) {
    std::fprintf(stderr, "soak: the studio did not report ready\n");
    return 1;
  }
  evaluateInStudio(controller, noisePicturesScript(kPagePictures, 600));
  // The page's script heap grows and shrinks with its collections; measured after a full one.
  // What the studio's own page scripts keep shows there.
  const auto pageHeapKb = [controller] {
    return qint64(
        evaluateInStudio(controller, QStringLiteral("gc(), performance.memory.usedJSHeapSize"))
            .toDouble() /
        1024);
  };
  settle(standIn, INT_MAX);
  const int studioRenderers = countRenderers(standIn);
  {
    Part part(
        "1. send-to-phone dialog: opened with 3 page pictures, its link in a relay room, "
        "closed; 200 times",
        "dialogs", true);
    for (int round = 1; round <= kDialogs; ++round) {
      if (!sendToPhoneRound(homeScreen->studioSurface())) return 1;
      if (checkpointAt(round, 50))
        part.checkpoint(round, settle(standIn, studioRenderers, pageHeapKb));
    }
    part.verdict("send-to-phone dialog");
  }

  // 2. The studio, each time on a fresh home screen that then goes.
  homeScreen = replaceHome(flow, homeScreen);
  settle(standIn, 0);
  const int restRenderers = countRenderers(standIn);
  const QString studioPage = homeScreen->webViewUrl();
  Part studios(
      "2. studio: started on the demo studio page until ready, closed with its home screen; 50 "
      "times",
      "studios");
  for (int round = 1; round <= kStudios; ++round) {
    if (!startStudio(homeScreen)) {
      std::fprintf(stderr, "soak: the studio did not report ready (round %d)\n", round);
      return 1;
    }
    homeScreen = replaceHome(flow, homeScreen);
    if (checkpointAt(round, 10)) studios.checkpoint(round, settle(standIn, restRenderers));
  }
  studios.verdict("studio");

  // 3. The web app screen over the home screen.
  const QString page = QStringLiteral("http://vexal.localhost:%1/terms").arg(devstack.port());
  {
    Part part(
        "3. web app screen: pushed on the stand-in's terms page until loaded, left with "
        "back; 50 times",
        "screens");
    for (int round = 1; round <= kWebApps; ++round) {
      if (!webAppRound(flow, stack, page)) return 1;
      if (checkpointAt(round, 10)) part.checkpoint(round, settle(standIn, restRenderers));
    }
    part.verdict("web app screen");
  }

  // 4. What the engine alone keeps per page, to tell the studio's growth from the engine's.
  {
    Part part(
        "4. for comparison, the engine alone: a bare view in the same profile on the demo "
        "studio page until loaded, deleted; 50 times",
        "views");
    // As many rounds as the studio had, so that the growth per round compares.
    for (int round = 1; round <= kStudios; ++round) {
      if (!bareEngineRound(studioPage)) return 1;
      if (checkpointAt(round, 10)) part.checkpoint(round, settle(standIn, restRenderers));
    }
    part.verdict("engine alone");
    std::printf(
        "\nheap growth per round after the first: studio %.1f KiB, the engine alone on "
        "the same page %.1f KiB\n",
        studios.heapGrowthPerRoundKb(), part.heapGrowthPerRoundKb());
  }

  // How much of the resident memory is free memory the allocator keeps for later.
  const qint64 resident = residentKb(getpid());
  malloc_trim(0);
  std::printf(
      "\nat the end: RSS %.1f MiB; %.1f MiB once malloc_trim(0) gave the allocator's free "
      "pages back; heap in use %.1f MiB\n",
      resident / 1024.0, residentKb(getpid()) / 1024.0, measure(standIn, true).heapKb / 1024.0);
  return 0;
}
