// vexal_studio: creates the application and its top-level window, registers the platform
// facilities and starts the application module.

#include "app/app_entry.h"
#include "platform/platform.h"
#include "platform/qt_facilities.h"
#include "app/standalone_studio.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[]) {
  // The browser engine shares OpenGL contexts with the widgets; this must precede the application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VexalStudio"));
  QApplication::setOrganizationName(QStringLiteral("VexalStudio"));

  QWidget window;
  window.resize(1440, 900);
  registerQtFacilities(&window);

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
