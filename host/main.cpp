// vexal_studio: settles the browser engine's environment, creates the application and its
// top-level window, registers the platform facilities and starts the application module.

#include "app/app_entry.h"
#include "host/host_environment.h"
#include "host/host_window.h"
#include "host/startup_guard.h"
#include "host/termination.h"
#include "host/title_bar_theme.h"
#include "platform/platform.h"
#include "platform/qt_app_info.h"
#include "platform/qt_facilities.h"
#include "platform/web/view_composition.h"
#include "app/standalone_studio.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include "host/windows/win32_host.h"
#endif

int main(int argc, char *argv[]) {
  catchTerminationRequests();
#ifdef Q_OS_WIN
  win32host::attachConsole();
  win32host::ComApartment com;
#endif
  // Before the toolkit and the browser engine start: the engine reads its switches once, and its
  // profile must live in its folder from the first use on.
  const HostEnvironment environment = HostEnvironment::prepare();
  std::fprintf(stdout, "%s\n", qPrintable(environment.describe()));
  std::fflush(stdout);

  // The browser engine shares OpenGL contexts with the widgets; this must precede the application.
  // Where an earlier start found this display's OpenGL to be software, the application starts
  // without OpenGL at all (loading the rasteriser would delay the first frame).
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  web::prepareViewComposition(environment.compositionMemoryFile());
  std::optional<StartupGuard> guard(std::in_place);
  QApplication application(argc, argv);
  guard.reset();
  web::viewCompositionApplicationMade();
  QApplication::setApplicationName(QStringLiteral("VexalStudio"));
  QApplication::setOrganizationName(QStringLiteral("VexalStudio"));
  QApplication::setApplicationDisplayName(QtAppInfo().appName());
  QApplication::setApplicationVersion(QtAppInfo().version() + u'+' + QtAppInfo().buildNumber());
  // Ties the windows to the installed desktop entry (its icon and name in the task bar).
  QGuiApplication::setDesktopFileName(QStringLiteral("app.vexal.Studio"));
  if (!QGuiApplication::primaryScreen()) {
    std::fprintf(stderr, "vexal_studio: cannot create the window: no display\n");
    return 1;
  }
  environment.applyToEngine();

  const std::unique_ptr<QWidget> window = createHostWindow();
  new TitleBarTheme(window.get());
  registerQtFacilities(window.get());
  closeWindowOnTermination(window.get());

  int exitCode = 0;
  // The entry otherwise ignores its arguments; "--studio" opens the studio on its own, on the
  // default studio page, without the account screens.
  const bool studio = QCoreApplication::arguments().contains(QStringLiteral("--studio"));
  (studio ? mainStandaloneStudio() : app::main())
      .then([] {},
            [&exitCode](const std::exception &error) {
              std::fprintf(stderr, "vexal_studio: start-up failed: %s\n", error.what());
              exitCode = 1;
              QCoreApplication::exit(1);
            });
  const int loopCode = application.exec();
  Platform::reset();
  return exitCode ? exitCode : loopCode;
}
