/*
 * Starts the studio on its own: the window is prepared and styled as for the full application,
 * then a StudioSurface is registered as the first screen, replacing any earlier factory. The
 * controller's quitRequested ends the event loop with the given exit code.
 */
#include "app/standalone_studio.h"

#include "app/app_entry.h"
#include "app/vexal_studio_app.h"
#include "platform/platform.h"
#include "studio/app/studio_controller.h"
#include "studio/surface/studio_surface.h"

#include <QCoreApplication>

QCoro::Task<> mainStandaloneStudio() {
  co_await app::prepareStudioWindow();
  app::applySystemChrome();
  VexalStudioApp::setFirstScreenFactory([](QWidget *parent) -> QWidget * {
    auto *surface = new StudioSurface(std::nullopt, true, {}, parent);
    // On its own, the studio ends the process when it cannot start.
    QObject::connect(surface->controller(), &StudioController::quitRequested, qApp,
                     [](int code) { QCoreApplication::exit(code); });
    return surface;
  });
  VexalStudioApp::run(Platform::rootView());
}
