#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// A facility call left running while the test drives its dialog: the answer lands in the slot.
template <typename T>
std::shared_ptr<std::optional<T>> startTask(QCoro::Task<T> task) {
  auto slot = std::make_shared<std::optional<T>>();
  task.then([slot](T value) { *slot = std::move(value); });
  return slot;
}

#include <QApplication>
#include <QTest>
#include <QWidget>

// The facility's dialog of type T once it shows (waits up to 10 s), or null.
template <typename T>
T *shownDialog() {
  T *found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
          if (auto *d = qobject_cast<T *>(w); d && d->isVisible()) found = d;
        return found != nullptr;
      },
      10000);
  return found;
}
