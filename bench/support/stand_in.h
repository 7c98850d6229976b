#pragma once

#include <QtGlobal>

class DevstackRelay;

// The product's facilities (preferences, secret store, app information, known folders,
// lifecycle) registered as the host does, with the service and the studio's sites at `devstack`.
void useStandIn(const DevstackRelay &devstack);

// Signs in to the stand-in's Google site in the shared browser profile, as a user who connected
// an account does once; answers whether the sign-in came back to the studio page.
bool signInToStandInGoogle(quint16 port);
