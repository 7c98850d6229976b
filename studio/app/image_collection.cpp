#include "studio/app/image_collection.h"

#include <QPointer>

#include <exception>

#include <qcoro/qcorotimer.h>

QCoro::Task<QVariantList> ImageCollection::gather(std::function<QCoro::Task<>()> ask,
                                                  std::chrono::milliseconds window) {
  if (running()) co_return QVariantList{};
  QPointer<ImageCollection> self(this);
  _items = QVariantList{};
  emit runningChanged(true);
  try {
    co_await ask();
  } catch (const std::exception &) {
    // The window stays open all the same.
  }
  if (self) co_await QCoro::sleepFor(window);
  if (!self) co_return QVariantList{};
  const QVariantList result = std::exchange(_items, std::nullopt).value_or(QVariantList{});
  emit runningChanged(false);
  co_return result;
}

void ImageCollection::add(const QVariantList &items) {
  if (_items) _items->append(items);
}
