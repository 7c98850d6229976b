/*
 * Registers a first-screen factory that builds a StudioSurface with no optional argument and true.
 */
#include "studio/surface/standalone_studio.h"

#include "app/vexal_studio_app.h"
#include "studio/surface/studio_surface.h"

void useStandaloneStudio() {
  VexalStudioApp::setFirstScreenFactory([](QWidget *parent) -> QWidget * {
    return new StudioSurface(std::nullopt, true, {}, parent);
  });
}
