#pragma once

#include <QByteArray>
#include <QString>

class BenchHome;

// A studio page of the benchmark's own, served on loopback, with no service or relay behind it.

// A PNG of about 4 MiB (1180 x 1180 pixels of noise, which does not compress) from `seed`.
QByteArray noisePng(quint64 seed);
// Picture `index` of `base`: it differs by trailing bytes that decoders ignore, so each has its
// own identifier.
QByteArray numberedPicture(const QByteArray &base, int index);
// Makes the studio's hosts the loopback names of a server on `port`; answers the studio page's
// origin (http://gemini.localhost:<port>).
QString useLoopbackStudioHosts(quint16 port);
// The studio's data folder and browser profile in `home`, the known folders and preferences
// registered as the host does, and a relay address that reaches nothing on this machine.
void useOfflineStudio(const BenchHome &home);
