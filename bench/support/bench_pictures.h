#pragma once

#include <QString>

// `count` saved pictures of 800 x 800 (JPEG, a gradient each) in `folder`, named
// "<prefix><n>.jpg", as a library that has seen a lot of use.
void writeGradientPictures(const QString &folder, int count, const QString &prefix);
