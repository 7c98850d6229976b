/*
 * Keeps start times within a sliding window plus a session count; a download starts only when both
 * have room.
 */
#include "studio/downloads/download_allowance.h"

bool DownloadAllowance::take(qint64 nowMs) {
  const qint64 windowStart = nowMs - _quota.window.count();
  // A start exactly one window old no longer counts: with 60000 ms, one at 0 is gone at 60000.
  _recent.removeIf([windowStart](qint64 at) { return at <= windowStart; });
  if (_taken >= _quota.perSession || _recent.size() >= _quota.perWindow) return false;
  _recent.append(nowMs);
  ++_taken;
  return true;
}
