/*
 * Collects page items over a timed window. gather sets _items to an empty list, which is what
 * marks it running, then awaits ask and the window and answers what add kept meanwhile. add and
 * addPart ignore everything while _items is empty. An item whose src names parts gets the joined
 * text from TextParts, or is dropped.
 */
#include "studio/app/image_collection.h"

#include <QPointer>
#include <QVariantMap>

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
  // An object destroyed during ask skips the window and answers nothing.
  if (self) co_await QCoro::sleepFor(window);
  if (!self) co_return QVariantList{};
  // Emptying _items closes the window, so any later add or addPart is ignored.
  const QVariantList result = std::exchange(_items, std::nullopt).value_or(QVariantList{});
  // Unjoined parts do not carry into the next gathering.
  _parts.clear();
  emit runningChanged(false);
  co_return result;
}

void ImageCollection::add(const QVariantList &items) {
  if (!_items) return;
  for (const QVariant &item : items) {
    std::optional<QVariant> kept = _resolved(item);
    if (!kept) continue;
    _items->append(std::move(*kept));
    emit itemKept(_items->size() - 1, _items->last());
  }
}

std::optional<QVariant> ImageCollection::_resolved(const QVariant &item) {
  // Non-map items, and maps without a parts name, pass unchanged.
  if (item.typeId() != QMetaType::QVariantMap) return item;
  QVariantMap map = item.toMap();
  const QVariant src = map.value(QStringLiteral("src"));
  if (src.typeId() != QMetaType::QString || !TextParts::isPartsName(src.toString())) return item;
  const std::optional<qint64> image = TextParts::keyNamedBy(src.toString());
  std::optional<QString> text = image ? _parts.take(*image) : std::nullopt;
  if (!text) return std::nullopt;
  map.insert(QStringLiteral("src"), std::move(*text));
  return map;
}

void ImageCollection::addPart(qint64 image, qint64 at, qint64 total, const QString &data) {
  if (_items) _parts.add(image, at, total, data);
}
