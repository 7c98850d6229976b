// home_to_studio: on the real home screen against vexal_devstack, the time from pressing
// "Start VEXAL Studio" to the studio page's ready report (its splash uncovered on the demo page),
// and from the second press (after going home) to the kept page painted again. The stand-in Google
// sign-in is done once beforehand, as for a user who connected an account.
//
// The service token lives in the secret store, so run it inside a D-Bus session with a keyring:
//   dbus-run-session -- scripts/with-keyring build/bench/home_to_studio/home_to_studio
// Runs on the platform the environment gives (offscreen when none is set).

#include "app/app_flow.h"
#include "devstack_relay.h"
#include "platform/web/browser_profile.h"
#include "platform/web/web_view_handle.h"
#include "screens/home_screen.h"
#include "studio/app/studio_controller.h"
#include "studio/surface/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "ui/screen_stack.h"

#include "bench_home.h"
#include "stand_in.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QEvent>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdio>

namespace {

// The time of the window's first frame (its update request, which paints and shows it) after
// `armed`.
class PaintWatch : public QObject {
 public:
  QElapsedTimer *clock = nullptr;
  qint64 firstPaintMs = -1;
  bool armed = false;
  bool eventFilter(QObject *, QEvent *event) override {
    if (armed && event->type() == QEvent::UpdateRequest && firstPaintMs < 0)
      firstPaintMs = clock->elapsed();
    return false;
  }
};

}  // namespace

int main(int argc, char **argv) {
  const BenchHome home;
  qputenv("VEXAL_DATA_DIR", (home.path() + "/studio").toUtf8());
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  DevstackRelay devstack;
  if (!devstack.ok()) {
    std::fprintf(stderr, "home_to_studio: %s\n", qPrintable(devstack.error()));
    return 2;
  }
  useStandIn(devstack);
  if (const QString failed = signInAsStandInUser(devstack); !failed.isEmpty()) {
    std::fprintf(stderr, "home_to_studio: %s\n", qPrintable(failed));
    return 2;
  }

  ScreenStack stack;
  stack.resize(1440, 900);
  HomeScreen *screen = (new AppFlow(stack))->showHome(QStringLiteral("Bench"));
  stack.show();
  if (!waitFor([&] { return screen->urlFetched() && !screen->webViewUrl().isEmpty(); }, 10000)) {
    std::fprintf(stderr, "home_to_studio: no studio address from the service\n");
    return 2;
  }
  auto *start = screen->findChild<QAbstractButton *>(QStringLiteral("startStudioButton"));

  QElapsedTimer clock;
  clock.start();
  start->click();
  const bool ready = waitFor(
      [&] {
        StudioSurface *s = screen->studioSurface();
        if (!s) return false;
        StudioController *c = s->controller();
        return c->mainView() && c->mainOnGemini() && !c->splashVisible() && !c->signInRedirected();
      },
      60000);
  const qint64 firstMs = clock.elapsed();
  if (!ready) {
    std::fprintf(stderr, "home_to_studio: the studio did not report ready within 60 s\n");
    return 1;
  }

  // Home, a moment on the home page, then the second start.
  screen->_backToHome();
  waitFor([] { return false; }, 500);
  PaintWatch watch;
  watch.clock = &clock;
  stack.installEventFilter(&watch);
  qint64 switchMs = -1;
  auto *pages = screen->findChild<QStackedWidget *>(QStringLiteral("homePages"));
  QObject::connect(pages, &QStackedWidget::currentChanged, &watch, [&](int index) {
    if (index != 1) return;
    switchMs = clock.elapsed();
    watch.armed = true;
  });
  clock.restart();
  start->click();
  waitFor([&] { return switchMs >= 0 && watch.firstPaintMs >= 0; }, 10000);
  const qint64 paintMs = watch.firstPaintMs;

  std::printf("home_to_studio (platform %s)\n", qPrintable(QGuiApplication::platformName()));
  std::printf("  first start: pressed -> studio page ready: %lld ms\n",
              static_cast<long long>(firstMs));
  std::printf("  second start: pressed -> session checked, page switched: %lld ms\n",
              static_cast<long long>(switchMs));
  std::printf(
      "  second start: page switched -> kept page painted: %lld ms (%.1f frames at 60 Hz)\n",
      static_cast<long long>(paintMs - switchMs), (paintMs - switchMs) / (1000.0 / 60));
  std::printf("  second start: pressed -> kept page painted: %lld ms\n",
              static_cast<long long>(paintMs));
  return 0;
}
