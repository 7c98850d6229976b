#include "app/standalone_studio.h"

#include "app/app_entry.h"
#include "app/vexal_studio_app.h"
#include "platform/platform.h"
#include "studio/surface/studio_surface.h"

QCoro::Task<> mainStandaloneStudio() {
  co_await app::prepareStudioWindow();
  app::applySystemChrome();
  VexalStudioApp::setFirstScreenFactory([](QWidget *parent) -> QWidget * {
    return new StudioSurface(std::nullopt, true, {}, parent);
  });
  VexalStudioApp::run(Platform::rootView());
}
