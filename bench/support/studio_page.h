#pragma once

#include <QString>
#include <QVariant>

class StudioController;

// Runs `script` in the studio's page and waits (at most 30 s) for its answer; none when it did
// not come.
QVariant evaluateInStudio(StudioController *controller, const QString &script);

// A script that shows `count` pictures of noise (`edge` x `edge` pixels, PNG as data addresses)
// on top of the studio page, the way the page shows what it made. Noise does not compress: a
// picture of 1180 pixels is about 4 MiB, one of 600 about 1 MiB.
QString noisePicturesScript(int count, int edge);
