#pragma once

#include <QString>

// `count` saved pictures of `side` x `side` (JPEG, a gradient each) in `folder`, named
// "<prefix><n>.jpg", as a library that has seen a lot of use.
void writeGradientPictures(const QString &folder, int count, const QString &prefix, int side = 800);
