#pragma once

#include "platform/app_lifecycle.h"

// Lifecycle from Qt's application state: active is resumed, inactive stays inactive, hidden and
// suspended count as hidden.
class QtAppLifecycle final : public AppLifecycle {
  Q_OBJECT
 public:
  explicit QtAppLifecycle(QObject *parent = nullptr);
  State state() const override { return _state; }

 private:
  State _state = State::resumed;
};
