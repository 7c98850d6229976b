#include "studio/app/image_collection.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>

#include <qcoro/qcorotimer.h>

namespace {

const QString kPartsScheme = QStringLiteral("vexal-parts:");

}  // namespace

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
  _parts.clear();
  _partChars = 0;
  emit runningChanged(false);
  co_return result;
}

void ImageCollection::add(const QVariantList &items) {
  if (!_items) return;
  for (const QVariant &item : items)
    if (std::optional<QVariant> kept = _resolved(item)) _items->append(std::move(*kept));
}

std::optional<QVariant> ImageCollection::_resolved(const QVariant &item) {
  if (item.typeId() != QMetaType::QVariantMap) return item;
  QVariantMap map = item.toMap();
  const QVariant src = map.value(QStringLiteral("src"));
  if (src.typeId() != QMetaType::QString || !src.toString().startsWith(kPartsScheme)) return item;
  bool ok = false;
  const qint64 image = QStringView(src.toString()).mid(kPartsScheme.size()).toLongLong(&ok);
  const auto joined = ok ? _parts.find(image) : _parts.end();
  if (joined == _parts.end()) return std::nullopt;
  const bool whole = !joined->broken && joined->text.size() == joined->total;
  QString text = std::move(joined->text);
  _parts.erase(joined);
  if (!whole) return std::nullopt;
  map.insert(QStringLiteral("src"), std::move(text));
  return map;
}

void ImageCollection::addPart(qint64 image, qint64 at, qint64 total, const QString &data) {
  if (!_items) return;
  Joined &joined = _parts[image];
  if (joined.broken) return;
  // The first part books the whole picture against the gathering's cap.
  const bool first = at == 0 && joined.total == 0;
  const bool fits = first ? total > 0 && total <= maxPictureChars &&
                                _partChars + total <= maxGatheringChars
                          : total == joined.total && at == joined.text.size();
  if (!fits || at + data.size() > total) {
    // Out of order, over a cap or not adding up: the whole picture goes.
    _partChars -= joined.total;
    joined = Joined{{}, 0, true};
    return;
  }
  if (first) {
    joined.total = total;
    joined.text.reserve(total);
    _partChars += total;
  }
  joined.text.append(data);
}
