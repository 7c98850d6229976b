#pragma once

#include <QtGlobal>

// Signs in to the stand-in's Google site in the shared browser profile, as a user who connected
// an account does once; answers whether the sign-in came back to the studio page.
bool signInToStandInGoogle(quint16 port);
