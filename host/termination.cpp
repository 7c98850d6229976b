#include "host/termination.h"

#include <QCoreApplication>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  // Only async-signal-safe work here; the window is closed from the event loop.
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

void catchTerminationRequests() {
  if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
    return;
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void closeWindowOnTermination(QWidget *window) {
  if (signalPipe[1] < 0) return;
  auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte;
    [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
    window->close();
    // A window not shown yet (still starting) does not end the loop by closing.
    QCoreApplication::exit(0);
  });
}

#else

void catchTerminationRequests() {}
void closeWindowOnTermination(QWidget *) {}

#endif
