#pragma once

#include <qcoro/qcorotask.h>

namespace app {

// The module's entry: prepares the window, applies the system chrome and runs VexalStudioApp.
// Nothing is guarded: a failure (a facility the host did not register) ends the task with it.
QCoro::Task<> main();

// Configures the top-level window; the window shows itself, maximised, once it is ready.
QCoro::Task<> prepareStudioWindow();

// Orientations and bar styles of mobile platforms; harmless on the desktop.
void applySystemChrome();

}  // namespace app
