#pragma once

#include <QString>
#include <QtGlobal>

class DevstackRelay;

// The product's facilities (preferences, secret store, app information, known folders,
// lifecycle) registered as the host does, with the service and the studio's sites at `devstack`.
void useStandIn(const DevstackRelay &devstack);

// Signs in to the stand-in's Google site in the shared browser profile, as a user who connected
// an account does once; answers whether the sign-in came back to the studio page.
bool signInToStandInGoogle(quint16 port);

// The user a benchmark starts as: the stand-in's service token in the secret store, and signed in
// to its Google site. Answers what failed, or nothing.
QString signInAsStandInUser(const DevstackRelay &devstack);
