#pragma once

#include "studio/phone/shared_file.h"

#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

// Turns the studio's candidate files into SharedFile records: the images the page shows, the
// images saved during this studio run, and files picked on the computer. Identifiers come from
// the content, so the same bytes are listed once (under the name of their first occurrence).
// Decoding, reading and hashing run on a background worker; nothing here reports an error: what
// cannot be fetched, decoded or read is left out.

// Each http(s) page image must arrive within this time. Tests shorten it.
inline std::chrono::milliseconds sharedImageFetchLimit{std::chrono::seconds(15)};

namespace detail {

// What a page item holds: a picture given as a Base64 data URL (decoded, with its identifier), an
// http(s) address to fetch, or nothing usable.
struct PageItem {
  enum class Kind { skip, data, http };
  Kind kind = Kind::skip;
  QString mime;
  QByteArray bytes;
  QUrl url;
  QString id;
};

}  // namespace detail

// The page's pictures read on the workers as they arrive, while the studio's collection window is
// still open: the pictures collected are then mostly decoded and identified by the time the
// window closes, instead of all of them after it.
class PageItemsAhead : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The item at `index` of the collection under way.
  void take(qsizetype index, const QVariant &item);
  // The reading of the item at `index`, started when it arrived; none when it did not.
  std::optional<QFuture<detail::PageItem>> reading(qsizetype index) const;

 private:
  QHash<qsizetype, QFuture<detail::PageItem>> _readings;
};

// Page items (objects with a text `src`: a Base64 data URL or an http(s) address) first, named
// "vexal-<yyyyMMdd-HHmmss>-<n><ext>", then the saved image paths that still exist.
QCoro::Task<QList<SharedFile>> buildSharedFiles(QJsonArray pageItems, QStringList savedImagePaths);
// The same for the page's pictures as the studio collects them (variant maps); the items `ahead`
// started reading are not read again.
QCoro::Task<QList<SharedFile>> buildSharedFilesFromCollected(QVariantList pageItems,
                                                             QStringList savedImagePaths,
                                                             const PageItemsAhead *ahead = nullptr);

// Files picked on the computer, of any type.
QCoro::Task<QList<SharedFile>> sharedFilesFromPaths(QStringList paths);

namespace detail {

struct _Raw {
  QString name;
  QString mime;
  QByteArray bytes;
  // Empty until the bytes are hashed.
  QString id;
};

// The identifier of a file's bytes: the first 16 lower-case hex characters of their SHA-1.
QString _idOf(const QByteArray &bytes);

// Identifiers for the records that have none, in one background batch, then the first record of
// each identifier kept.
QCoro::Task<QList<SharedFile>> _finish(QList<_Raw> raws);

}  // namespace detail
