#include "studio/phone/shared_files.h"

#include "platform/content_hash.h"
#include "platform/data_url.h"
#include "platform/file_names.h"
#include "platform/release_on_worker.h"
#include "platform/screened_fetch.h"
#include "platform/work_pool.h"
#include "studio/config/studio_hosts.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>
#include <QVariantMap>

#include <array>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// A page picture bigger than this is not fetched for the phone.
constexpr qint64 kMaxPageImageBytes = 64ll * 1024 * 1024;

std::optional<QByteArray> readWholeFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

// Reading a large picked file must not stall the window either.
QCoro::Task<std::optional<QByteArray>> readInBackground(QString path) {
  // The job and its future are named: GCC 12 destroys a capturing temporary inside a co_await
  // expression twice.
  const auto job = [path] { return readWholeFile(path); };
  QFuture<std::optional<QByteArray>> future = QtConcurrent::run(workPool(), job);
  co_return co_await future;
}

QString lastComponent(const QString &path) {
  QString p = path;
  p.replace(u'\\', u'/');
  return p.mid(p.lastIndexOf(u'/') + 1);
}

// The bytes of an http(s) page image and its MIME type, or none. The address comes from a page:
// it goes through the screened fetch like everything else a page hands the host.
QCoro::Task<std::optional<detail::_Raw>> fetchImage(ScreenedFetch *fetcher, QUrl url) {
  const FetchAnswer answer = co_await fetcher->toMemory(url);
  if (!answer.ok()) co_return std::nullopt;
  QString mime = answer.contentType;
  if (mime.isEmpty()) mime = QStringLiteral("image/jpeg");
  if (!mime.startsWith(QLatin1String("image/"))) co_return std::nullopt;
  co_return detail::_Raw{{}, mime, answer.bytes, {}};
}

using detail::PageItem;

PageItem readSrc(const QString &src) {
  if (const std::optional<DataUrl> data = DataUrl::parse(src)) {
    if (!data->isBase64()) return {};
    std::optional<QByteArray> decoded = data->base64Bytes();
    if (!decoded) return {};
    QString id = detail::_idOf(*decoded);
    return {PageItem::Kind::data, data->mimeType(), std::move(*decoded), {}, std::move(id)};
  }
  if (src.startsWith(QLatin1String("http://")) || src.startsWith(QLatin1String("https://")))
    return {PageItem::Kind::http, {}, {}, QUrl(src), {}};
  return {};
}

PageItem readJsonItem(const QJsonValue &item) {
  if (!item.isObject()) return {};
  const QJsonValue value = item.toObject().value(QLatin1String("src"));
  if (!value.isString()) return {};
  return readSrc(value.toString());
}

// The items as the studio collects them: the page's JSON objects as variant maps, whose
// texts are shared, not copied.
PageItem readVariantItem(const QVariant &item) {
  if (item.typeId() != QMetaType::QVariantMap) return {};
  const QVariant value = item.toMap().value(QStringLiteral("src"));
  if (value.typeId() != QMetaType::QString) return {};
  return readSrc(value.toString());
}

// The records of the items read (in the page's order: numbering and fetches follow it) and of
// the saved images.
QCoro::Task<QList<SharedFile>> buildFromRead(QList<PageItem> readItems,
                                             QStringList savedImagePaths) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QList<detail::_Raw> raws;
  int counter = 0;
  FetchLimits limits = StudioHosts::pageFetchLimits();
  limits.requestLimit = sharedImageFetchLimit;
  limits.maxBytes = kMaxPageImageBytes;
  ScreenedFetch fetcher(limits);
  for (PageItem &read : readItems) {
    std::optional<detail::_Raw> raw;
    if (read.kind == PageItem::Kind::data)
      raw = detail::_Raw{{}, read.mime, std::move(read.bytes), std::move(read.id)};
    else if (read.kind == PageItem::Kind::http)
      raw = co_await fetchImage(&fetcher, read.url);
    if (!raw || raw->bytes.isEmpty()) continue;
    ++counter;
    raw->name = QStringLiteral("vexal-%1-%2%3")
                    .arg(stamp, QString::number(counter), extensionForImageMime(raw->mime));
    raws.append(std::move(*raw));
  }
  for (const QString &path : savedImagePaths) {
    if (!QFileInfo(path).isFile()) continue;
    QString name = lastComponent(path);
    if (name.isEmpty()) name = QStringLiteral("image");
    auto bytes = co_await readInBackground(path);
    if (!bytes) continue;
    raws.append(detail::_Raw{name, mimeFromName(name), std::move(*bytes), {}});
  }
  co_return co_await detail::_finish(std::move(raws));
}

// Reads every item on the workers, side by side: an item's text runs to megabytes, and the
// window stays free. The sequence is handed over whole, so its last reference (and the freeing
// of its megabytes) goes with the workers too.
template <typename Sequence, typename Reader>
QCoro::Task<QList<PageItem>> readAllItems(Sequence items, Reader reader) {
  if (items.isEmpty()) co_return {};
  QFuture<PageItem> decoded = QtConcurrent::mapped(workPool(), std::move(items), reader);
  co_await decoded;
  co_return decoded.results();
}

}  // namespace

namespace detail {

QString _idOf(const QByteArray &bytes) {
  return QString::fromLatin1(content_hash::sha1(bytes).first(8).toHex());
}

QCoro::Task<QList<SharedFile>> _finish(QList<_Raw> raws) {
  if (raws.isEmpty()) co_return {};
  QList<qsizetype> unhashed;
  QList<QByteArray> arrays;
  for (qsizetype i = 0; i < raws.size(); ++i) {
    if (!raws.at(i).id.isEmpty()) continue;
    unhashed.append(i);
    arrays.append(raws.at(i).bytes);
  }
  if (!arrays.isEmpty()) {
    // One batch, spread over the worker threads: each array is hashed on its own.
    QFuture<QString> future = QtConcurrent::mapped(workPool(), arrays, &_idOf);
    co_await future;
    const QStringList hashed = future.results();
    for (qsizetype n = 0; n < unhashed.size(); ++n) raws[unhashed.at(n)].id = hashed.at(n);
  }
  QList<SharedFile> out;
  QSet<QString> seen;
  for (_Raw &raw : raws) {
    if (seen.contains(raw.id)) continue;
    seen.insert(raw.id);
    out.append(SharedFile{std::move(raw.name), std::move(raw.mime), std::move(raw.bytes),
                          std::move(raw.id), true});
  }
  co_return out;
}

}  // namespace detail

QCoro::Task<QList<SharedFile>> buildSharedFiles(QJsonArray pageItems, QStringList savedImagePaths) {
  QList<QJsonValue> values(pageItems.begin(), pageItems.end());
  pageItems = QJsonArray();
  QList<PageItem> read = co_await readAllItems(std::move(values), &readJsonItem);
  co_return co_await buildFromRead(std::move(read), std::move(savedImagePaths));
}

QCoro::Task<QList<SharedFile>> buildSharedFilesFromCollected(QVariantList pageItems,
                                                             QStringList savedImagePaths,
                                                             const PageItemsAhead *ahead) {
  QList<QFuture<PageItem>> readings;
  readings.reserve(pageItems.size());
  for (qsizetype i = 0; i < pageItems.size(); ++i) {
    std::optional<QFuture<PageItem>> started = ahead ? ahead->reading(i) : std::nullopt;
    readings.append(started ? *started
                            : QtConcurrent::run(workPool(), &readVariantItem, pageItems.at(i)));
  }
  // The last reference to the items' megabytes of text goes with a worker.
  releaseOnWorker(std::exchange(pageItems, {}));
  QList<PageItem> read;
  read.reserve(readings.size());
  for (QFuture<PageItem> &reading : readings) read.append(co_await reading);
  readings.clear();
  co_return co_await buildFromRead(std::move(read), std::move(savedImagePaths));
}

void PageItemsAhead::take(qsizetype index, const QVariant &item) {
  _readings.insert(index, QtConcurrent::run(workPool(), &readVariantItem, item));
}

std::optional<QFuture<PageItem>> PageItemsAhead::reading(qsizetype index) const {
  const auto it = _readings.constFind(index);
  if (it == _readings.constEnd()) return std::nullopt;
  return *it;
}

QCoro::Task<QList<SharedFile>> sharedFilesFromPaths(QStringList paths) {
  QList<detail::_Raw> raws;
  for (const QString &path : paths) {
    QString name = lastComponent(path);
    if (name.isEmpty()) name = QStringLiteral("file");
    auto bytes = co_await readInBackground(path);
    if (!bytes) continue;
    raws.append(detail::_Raw{name, mimeFromName(name), std::move(*bytes), {}});
  }
  co_return co_await detail::_finish(std::move(raws));
}
