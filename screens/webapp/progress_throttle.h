#pragma once

#include <QtGlobal>

namespace webapp {

// Load progress reaches the screen many times a second; a redraw is worth it at most every
// 100 ms, except for the final value, which always passes.
class ProgressThrottle {
 public:
  // Whether `value` (0.0 to 1.0) arriving at `nowMs` (wall clock) is taken.
  bool accept(double value, qint64 nowMs);
  qint64 lastAcceptedMs() const { return _lastMs; }

 private:
  qint64 _lastMs = 0;
};

}  // namespace webapp
