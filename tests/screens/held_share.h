#pragma once

#include "platform/share.h"

#include <QList>
#include <QTimer>

#include <qcoro/qcorosignal.h>

// The share sheet as a test sees it (no CI machine has a desktop one): it records each request
// and answers `answer`, at once or, while `hold` is set, only once release() is called.
class HeldShare : public Share {
 public:
  QList<ShareRequest> requests;
  ShareResult answer = ShareResult::success;
  bool hold = false;

  HeldShare() { _gate.setSingleShot(true); }

  QCoro::Task<ShareResult> share(ShareRequest request) override {
    requests.append(request);
    if (hold) co_await qCoro(&_gate, &QTimer::timeout);
    co_return answer;
  }

  void release() { _gate.start(0); }

 private:
  QTimer _gate;
};
