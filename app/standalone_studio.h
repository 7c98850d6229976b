#pragma once

#include <qcoro/qcorotask.h>

// The module's entry for `vexal_studio --studio`: the window prepared as for the application, with
// the studio, in standalone mode on the default studio page, as its only screen (no account
// screens, no relay token).
QCoro::Task<> mainStandaloneStudio();
