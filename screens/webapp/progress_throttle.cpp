/*
 * Takes a value only 100 ms after the last taken, or at 1.0.
 */
#include "screens/webapp/progress_throttle.h"

namespace webapp {

bool ProgressThrottle::accept(double value, qint64 nowMs) {
  if (nowMs - _lastMs < 100 && value < 1.0) return false;
  _lastMs = nowMs;
  return true;
}

}  // namespace webapp
