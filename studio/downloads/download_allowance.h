#pragma once

#include <QList>

#include <chrono>

// How many downloads the pages outside the studio's own may start: the side panel shows whatever
// site the user followed, a sign-in popup whatever its page became, and the engine does not say
// whether the user asked for a download. A site that starts them on its own fills the Downloads
// folder at most this fast, and only this far.
struct DownloadQuota {
  int perWindow = 3;
  std::chrono::milliseconds window{60000};
  int perSession = 20;
};

// Counts the downloads against a quota over a monotonic clock the caller gives.
class DownloadAllowance {
 public:
  explicit DownloadAllowance(DownloadQuota quota = {}) : _quota(quota) {}

  // Whether one more download may start at `nowMs`; it is counted when it may.
  bool take(qint64 nowMs);

 private:
  DownloadQuota _quota;
  QList<qint64> _recent;  // start times within the current window
  int _taken = 0;
};
