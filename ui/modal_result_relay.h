#pragma once

#include <QObject>
#include <QVariant>

// Carries a modal route's answer to the coroutine that waits for it. It outlives the route, so the
// waiter resumes from the event loop, never from inside the route's destruction.
class ModalResultRelay : public QObject {
  Q_OBJECT
 signals:
  void answered(const QVariant &result);
};
