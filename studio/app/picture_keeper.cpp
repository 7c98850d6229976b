#include "studio/app/picture_keeper.h"

#include "platform/console.h"
#include "platform/content_hash.h"
#include "platform/data_url.h"
#include "platform/file_names.h"
#include "platform/part_file.h"
#include "platform/work_pool.h"
#include "services/picture_history.h"
#include "studio/downloads/download_saver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <qcoro/qcorofuture.h>

namespace {

void logSkipped(const QString &why) {
  console::line(QStringLiteral("[VEXAL] picture not kept: ") + why);
}

struct PageBytes {
  QByteArray bytes;
  QString type;  // lower case; empty when the address could not be read
};

PageBytes readDataAddress(const QString &src) {
  const std::optional<DataUrl> url = DataUrl::parse(src);
  if (!url || !url->isBase64()) return {};
  std::optional<QByteArray> bytes = url->base64Bytes();
  if (!bytes) return {};
  return {std::move(*bytes), url->mimeType().toLower()};
}

struct Stored {
  QString error;
  QString path;
  QByteArray sha1;
  bool fresh = false;  // written now, not kept before
};

// Makes room: the oldest copies go until the folder holds at most `maxBytes`; `keep` stays.
void evictOldest(const QString &folder, const QString &keep, qint64 maxBytes) {
  QFileInfoList files =
      QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
  qint64 total = 0;
  for (const QFileInfo &file : files) total += file.size();
  for (const QFileInfo &file : files) {
    if (total <= maxBytes) break;
    if (file.fileName().endsWith(PartFile::suffix) || file.absoluteFilePath() == keep) continue;
    if (QFile::remove(file.absoluteFilePath())) total -= file.size();
  }
}

// Stamps the copy as the newest: its modification time is after every other copy's, even when
// the clock has not moved on since the last one, so the eviction's order is the order kept.
void stampNewest(const QString &path, qint64 *lastStamp) {
  const qint64 stamp = std::max(QDateTime::currentMSecsSinceEpoch(), *lastStamp + 1);
  *lastStamp = stamp;
  QFile file(path);
  if (file.open(QIODevice::ReadWrite))
    file.setFileTime(QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC),
                     QFileDevice::FileModificationTime);
}

// On the keeper's worker: the picture's copy, named by its SHA-1; a copy kept before is only
// marked as new again, so it is the last to be evicted.
Stored storeOnDisk(const QString &folder, const QByteArray &bytes, const QString &type,
                   qint64 maxBytes, qint64 *lastStamp) {
  Stored stored;
  stored.sha1 = content_hash::sha1(bytes);
  stored.path =
      folder + u'/' + QString::fromLatin1(stored.sha1.toHex()) + extensionForImageMime(type);
  if (QFileInfo::exists(stored.path)) {
    stampNewest(stored.path, lastStamp);
    return stored;
  }
  if (bytes.size() > maxBytes) {
    stored.error = QStringLiteral("larger than the kept folder");
    return stored;
  }
  PartFile part;
  if (!part.open(folder, QFileInfo(stored.path).fileName()) || !part.write(bytes) ||
      (!part.finishAs(stored.path) && !part.existed())) {
    stored.error = part.errorString();
    return stored;
  }
  stored.fresh = !part.existed();
  stampNewest(stored.path, lastStamp);
  evictOldest(folder, stored.path, maxBytes);
  return stored;
}

}  // namespace

PictureKeeper::PictureKeeper(QString folder, CookieReader cookies, Limits limits, QObject *parent)
    : QObject(parent),
      _folder(std::move(folder)),
      _limits(limits),
      _fetch(limits.fetch, std::move(cookies)) {
  _disk.setMaxThreadCount(1);
  _disk.setExpiryTimeout(-1);
  // What an earlier run left half-written goes first.
  const QFuture<void> swept = QtConcurrent::run(&_disk, [folder = _folder] {
    if (QDir().mkpath(folder)) PartFile::removeLeftovers(folder);
  });
  Q_UNUSED(swept);
}

PictureKeeper::~PictureKeeper() {
  // A copy being written is finished (or its part file removed) before the keeper goes.
  _disk.waitForDone();
}

QCoro::Task<> PictureKeeper::keep(QString src, QString name) {
  QPointer<PictureKeeper> self(this);
  if (src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
    // Reading megabytes of base64 is a worker's job; the address is shared, not copied.
    QFuture<PageBytes> reading =
        QtConcurrent::run(&_disk, [src = std::exchange(src, {})] { return readDataAddress(src); });
    const PageBytes picture = co_await reading;
    if (!self) co_return;
    if (!picture.type.startsWith(QLatin1String("image/"))) {
      logSkipped(QStringLiteral("not an image's data address"));
      co_return;
    }
    co_await _store(picture.bytes, picture.type, name);
    co_return;
  }
  const QUrl url(src);
  if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
    logSkipped(QStringLiteral("unsupported address"));
    co_return;
  }
  const FetchAnswer answer = co_await _fetch.toMemory(url);
  if (!self) co_return;
  if (!answer.error.isEmpty() || answer.status / 100 != 2) {
    logSkipped(answer.error.isEmpty() ? QStringLiteral("status %1").arg(answer.status)
                                      : answer.error);
    co_return;
  }
  if (!answer.contentType.startsWith(QLatin1String("image/"))) {
    logSkipped(QStringLiteral("not an image: ") + answer.contentType);
    co_return;
  }
  co_await _store(answer.bytes, answer.contentType, name);
}

QCoro::Task<> PictureKeeper::_store(QByteArray bytes, QString type, QString name) {
  QPointer<PictureKeeper> self(this);
  const qint64 at = QDateTime::currentMSecsSinceEpoch();
  const qint64 size = bytes.size();
  QFuture<Stored> storing = QtConcurrent::run(
      &_disk, [folder = _folder, bytes = std::move(bytes), type, maxBytes = _limits.maxFolderBytes,
               stamp = &_lastStamp] { return storeOnDisk(folder, bytes, type, maxBytes, stamp); });
  const Stored stored = co_await storing;
  if (!self) co_return;
  if (!stored.error.isEmpty()) {
    logSkipped(stored.error);
    co_return;
  }
  const KeptPicture picture{stored.path, stored.sha1, name, type};
  // A picture the page showed twice is offered once.
  if (std::none_of(_thisPage.cbegin(), _thisPage.cend(),
                   [&picture](const KeptPicture &p) { return p.sha1 == picture.sha1; }))
    _thisPage.append(picture);
  if (stored.fresh) {
    HistoryEvent made;
    made.sha1 = stored.sha1;
    made.kind = HistoryEvent::Kind::made;
    made.at = at;
    made.size = size;
    made.type = type;
    made.keptPath = stored.path;
    picture_history::note(std::move(made));
  }
  emit kept(picture);
}

QList<KeptPicture> PictureKeeper::takeThisPage() { return std::exchange(_thisPage, {}); }

QCoro::Task<int> PictureKeeper::saveAll(QList<KeptPicture> pictures, DownloadSaver &saver) {
  QPointer<DownloadSaver> guard(&saver);
  int saved = 0;
  for (const KeptPicture &picture : pictures) {
    QFuture<std::optional<QByteArray>> reading =
        QtConcurrent::run(workPool(), [path = picture.path] {
          QFile file(path);
          return file.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(file.readAll())
                                                : std::nullopt;
        });
    const std::optional<QByteArray> bytes = co_await reading;
    if (!guard) co_return saved;
    if (!bytes) continue;
    const QString name = withImageExtension(
        picture.name.isEmpty() ? QStringLiteral("picture") : picture.name, picture.type);
    co_await saver.save(*bytes, name, picture.type);
    if (!guard) co_return saved;
    ++saved;
  }
  co_return saved;
}
