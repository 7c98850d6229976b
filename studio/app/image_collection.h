#pragma once

#include "studio/app/text_parts.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The page's pictures, gathered over a window of time: the page is asked once and answers in as
// many messages as it likes; what arrives while the window is open is kept, anything later is
// dropped. One gathering at a time.
//
// A picture whose address is too long for one message (a data address of megabytes would hold
// the UI thread while it is read) comes in parts, in order, each with its place `at` in the
// whole of `total` characters; the item that follows names it as "vexal-parts:<image>", and the
// joined address takes that name's place. A picture whose parts do not add up, or that would pass
// the caps below, is left out.
class ImageCollection : public QObject {
  Q_OBJECT
 public:
  // Caps on what one gathering holds in parts, in characters of address text.
  static constexpr qint64 maxPictureChars = 96LL * 1024 * 1024;
  static constexpr qint64 maxGatheringChars = 512LL * 1024 * 1024;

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
  // A part of a long picture address; kept only while the window is open.
  void addPart(qint64 image, qint64 at, qint64 total, const QString &data);

 signals:
  void runningChanged(bool running);
  // An item kept while the window is open, at `index` of what the gathering will answer.
  void itemKept(qsizetype index, const QVariant &item);

 private:
  // The item with its "vexal-parts:" address replaced by the joined text; none when it names no
  // whole picture.
  std::optional<QVariant> _resolved(const QVariant &item);

  std::optional<QVariantList> _items;
  TextParts _parts{maxPictureChars, maxGatheringChars, TextParts::Budget::sinceClear};
};
