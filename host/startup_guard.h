#pragma once

// While it lives, a failure of the toolkit to start (no display, no usable platform plugin) ends
// the process with exit code 1 and one line on standard error, instead of an abort with the
// toolkit's many lines. Other messages of that time are held back and passed on once it ends.
class StartupGuard {
 public:
  StartupGuard();
  ~StartupGuard();
  StartupGuard(const StartupGuard &) = delete;
  StartupGuard &operator=(const StartupGuard &) = delete;
};
