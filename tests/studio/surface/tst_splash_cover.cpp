// The splash over the loading studio page, on a real X display: what the display shows of the
// window is the splash alone until the page is ready, though the page has painted beneath it, and
// the page once the splash goes. Browser views on this display are composed in software (its
// OpenGL is a software rasteriser), the composition the studio uses on such machines.

#include "devstack_process.h"
#include "platform/web/browser_profile.h"
#include "platform/web/browser_view.h"
#include "platform/web/view_composition.h"
#include "platform/web/web_view_handle.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_hosts.h"
#include "studio/splash/splash_view.h"
#include "studio/surface/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "studio/web/main_web_view.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QDir>
#include <QScreen>
#include <QTest>

namespace {

// Pixels of `image` inside `area` and outside `except` that are not black.
int lightPixels(const QImage &image, const QRect &area, const QRect &except = QRect()) {
  int count = 0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (!except.contains(x, y) && qGray(image.pixel(x, y)) > 16) ++count;
  return count;
}

// What the X server shows of the widget's window (not what the widget would paint).
QImage onScreen(QWidget *window) { return window->screen()->grabWindow(window->winId()).toImage(); }

}  // namespace

class SplashCoverTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;

  static QVariant run(web::WebViewHandle *view, const QString &script) {
    const auto r = testsupport::awaitTask(view->evaluate(script));
    return r && r->ok ? r->value : QVariant();
  }
  static void keep(const QImage &image, const QString &name) {
    const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name));
  }

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    qputenv("VEXAL_DATA_DIR", (testsupport::homeDir() + "/studio-data").toUtf8());
    QVERIFY(web::BrowserProfile::setStoragePath(testsupport::homeDir() + "/studio-data/browser"));
    // Signed out, the demo page never reports ready: the splash stays until the watchdog.
    qputenv("VEXAL_DIAG_SKIP_SIGNIN", "1");
    QVERIFY(_devstack.start());
    const QString studio = _devstack.origin("gemini.localhost") + "/share/vexal-demo?skid=demo";
    StudioHosts::setForTesting(_devstack.studioHosts(studio));
  }

  void splashCoversThePageUntilReady() {
    auto surface =
        std::make_unique<StudioSurface>(std::nullopt, true, StudioController::TokenSource{});
    surface->resize(1440, 900);
    surface->show();
    QVERIFY(QTest::qWaitForWindowExposed(surface.get()));
    StudioController *c = surface->controller();
    QTRY_VERIFY_WITH_TIMEOUT(c->mainView() && c->mainOnGemini(), 30000);
    QCOMPARE(web::settleViewComposition().composition, web::ViewComposition::software);
    web::WebViewHandle *main = c->mainView();
    QTRY_COMPARE_WITH_TIMEOUT(
        run(main, "document.documentElement.dataset.studioState || ''").toString(),
        QStringLiteral("signed-out"), 30000);

    // The page has painted beneath: the view's own picture is the light page.
    auto *view = qobject_cast<MainWebView *>(surface->shell()->layer("main"))->browserView();
    const QRect page = view->rect();
    QTRY_VERIFY_WITH_TIMEOUT(lightPixels(view->grab().toImage(), page) > page.width() * 50, 20000);

    // The display shows only the splash: black but for the animated wordmark and status line.
    QVERIFY(c->splashVisible());
    SplashView *splash = surface->shell()->splashView();
    QVERIFY(splash);
    const QPoint splashOrigin = splash->mapTo(surface.get(), QPoint(0, 0));
    const QRect mark = splash->animatedRect().translated(splashOrigin);
    for (int i = 0; i < 3; ++i) {
      const QImage shown = onScreen(surface.get());
      keep(shown, QStringLiteral("splash-over-loading-page-%1.png").arg(i));
      QCOMPARE(lightPixels(shown, shown.rect(), mark), 0);
      // Three moments of the animation, a few frames apart.
      const qint64 frames = splash->framesPainted();
      QTRY_VERIFY_WITH_TIMEOUT(splash->framesPainted() >= frames + 5, 10000);
    }

    // Once the splash goes, the same look at the display finds the page.
    c->hideSplash();
    QTRY_VERIFY_WITH_TIMEOUT(lightPixels(onScreen(surface.get()), page, mark) > page.width() * 50,
                             10000);
    keep(onScreen(surface.get()), QStringLiteral("page-after-splash.png"));
  }
};

VEXAL_TEST_MAIN(SplashCoverTest)
#include "tst_splash_cover.moc"
