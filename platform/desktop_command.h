#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

#include <qcoro/qcorotask.h>

// Runs one of the desktop's helper programs (xdg-open, xdg-email, a settings panel) with the given
// arguments, never through a shell. Answers true when the program exited with status 0, or is
// still running after `settle` (a program that opens a window of its own stays running; it then
// runs on after this answer). False when it is not installed, cannot start or exits with another
// status.
class DesktopCommand {
 public:
  static QCoro::Task<bool> run(QString program, QStringList arguments,
                               std::chrono::milliseconds settle = std::chrono::seconds(5));
};
