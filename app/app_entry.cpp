#include "app/app_entry.h"

#include "app/app_flow.h"
#include "app/vexal_studio_app.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/system_chrome.h"
#include "platform/window_manager.h"
#include "services/history_store.h"
#include "services/picture_history.h"
#include "studio/app/studio_data_folder.h"
#include "studio/config/studio_diagnostics.h"
#include "studio/config/ui_stall_watch.h"
#include "ui/screen_stack.h"

namespace app {

namespace {

// The picture history of every run, in the data folder, with the window's life. It opens on its
// own thread; what is told before it is open waits for it.
void startPictureHistory(QWidget &window) {
  QString folder;
  try {
    folder = studioDataFolder();
  } catch (const std::exception &e) {
    console::line(QStringLiteral("history: off for this run: ") + QString::fromUtf8(e.what()));
    return;
  }
  auto *store = new HistoryStore(folder + QStringLiteral("/picture-history.sqlite"), {}, &window);
  new PictureHistory(*store, store);
  store->open();
}

}  // namespace

QCoro::Task<> main() {
  co_await prepareStudioWindow();
  applySystemChrome();
  // With a diagnostics folder, every stall of the UI thread is written down with what was on.
  auto *diagnostics = new StudioDiagnostics(&Platform::rootView());
  if (diagnostics->enabled()) new UiStallWatch(*diagnostics, {}, diagnostics);
  startPictureHistory(Platform::rootView());
  // The first screen inside the window is a screen stack run by the app flow, which starts with
  // the splash screen, unless the host chose another (the standalone studio).
  if (!VexalStudioApp::hasFirstScreenFactory()) {
    VexalStudioApp::setFirstScreenFactory([](QWidget *parent) -> QWidget * {
      auto *stack = new ScreenStack(parent);
      (new AppFlow(*stack))->start();
      return stack;
    });
  }
  VexalStudioApp::run(Platform::rootView());
}

QCoro::Task<> prepareStudioWindow() {
  WindowManager &windows = Platform::windowManager();
  co_await windows.ensureInitialized();

  WindowOptions options;
  options.size = QSizeF(1440, 900);
  options.center = true;
  options.minimumSize = QSizeF(900, 600);
  options.backgroundColor = QColor(0, 0, 0, 255);
  options.title = QStringLiteral("VEXAL Studio");

  co_await windows.waitUntilReadyToShow(options, [&windows]() -> QCoro::Task<> {
    windows.show();
    windows.maximize();
    windows.focus();
    co_return;
  });
}

void applySystemChrome() {
  using O = SystemChrome::Orientation;
  SystemChrome::setPreferredOrientations(
      {O::portraitUp, O::portraitDown, O::landscapeLeft, O::landscapeRight});
  SystemChrome::setEnabledSystemUiMode(SystemChrome::UiMode::edgeToEdge);
  SystemChrome::OverlayStyle style;
  style.statusBarColor = Qt::transparent;
  style.systemNavigationBarColor = Qt::transparent;
  style.systemNavigationBarDividerColor = Qt::transparent;
  style.statusBarIconBrightness = SystemChrome::Brightness::dark;
  style.systemNavigationBarIconBrightness = SystemChrome::Brightness::dark;
  SystemChrome::setSystemUiOverlayStyle(style);
}

}  // namespace app
