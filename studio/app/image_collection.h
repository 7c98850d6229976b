#pragma once

#include <QObject>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The page's pictures, gathered over a window of time: the page is asked once and answers in as
// many messages as it likes; what arrives while the window is open is kept, anything later is
// dropped. One gathering at a time.
class ImageCollection : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  bool running() const { return _items.has_value(); }
  // What came in so far; none while no gathering runs.
  const std::optional<QVariantList> &items() const { return _items; }

  // Opens the window, asks the page through `ask` (a page that does not take the question still
  // gets its window) and answers what came in. A second gathering while one runs answers nothing,
  // at once.
  QCoro::Task<QVariantList> gather(std::function<QCoro::Task<>()> ask,
                                   std::chrono::milliseconds window);
  // Items from the page; kept only while the window is open.
  void add(const QVariantList &items);

 signals:
  void runningChanged(bool running);

 private:
  std::optional<QVariantList> _items;
};
