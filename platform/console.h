#pragma once

#include <QString>

// Console lines of the module. Each caller writes its own prefix ("SplashScreen - ", "[VEXAL] ").
// Nothing written here may hold a token, a password or a one-time code.
namespace console {

void line(const QString &text);

}  // namespace console
