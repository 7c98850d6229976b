#include "studio/phone/shared_files.h"

#include "studio/util/file_names.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

namespace {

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
  QFuture<std::optional<QByteArray>> future = QtConcurrent::run(job);
  co_return co_await future;
}

QString lastComponent(const QString &path) {
  QString p = path;
  p.replace(u'\\', u'/');
  return p.mid(p.lastIndexOf(u'/') + 1);
}

// The bytes of an http(s) page image and its MIME type, or none.
QCoro::Task<std::optional<detail::_Raw>> fetchImage(QNetworkAccessManager *network, QUrl url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  std::unique_ptr<QNetworkReply> reply(network->get(request));
  auto awaitable = qCoro(reply.get());
  const bool finished = co_await awaitable.waitForFinished(sharedImageFetchLimit);
  if (!finished) {
    reply->abort();
    co_return std::nullopt;
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status < 200 || status > 299 || reply->error() != QNetworkReply::NoError) co_return std::nullopt;
  QString mime = QString::fromLatin1(reply->rawHeader("content-type"));
  if (mime.isEmpty()) mime = QStringLiteral("image/jpeg");
  // MIME types are case-insensitive; the lower-case form is what the phone gets.
  mime = mime.section(u';', 0, 0).trimmed().toLower();
  if (!mime.startsWith(QLatin1String("image/"))) co_return std::nullopt;
  co_return detail::_Raw{{}, mime, reply->readAll()};
}

}  // namespace

namespace detail {

QStringList _hashAll(const QList<QByteArray> &arrays) {
  QStringList ids;
  ids.reserve(arrays.size());
  for (const QByteArray &bytes : arrays)
    ids.append(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16)));
  return ids;
}

QCoro::Task<QList<SharedFile>> _finish(QList<_Raw> raws) {
  if (raws.isEmpty()) co_return {};
  QList<QByteArray> arrays;
  arrays.reserve(raws.size());
  for (const _Raw &r : raws) arrays.append(r.bytes);
  const auto job = [arrays] { return _hashAll(arrays); };
  QFuture<QStringList> future = QtConcurrent::run(job);
  const QStringList ids = co_await future;
  QList<SharedFile> out;
  QSet<QString> seen;
  for (qsizetype i = 0; i < raws.size(); ++i) {
    if (seen.contains(ids.at(i))) continue;
    seen.insert(ids.at(i));
    out.append(SharedFile{raws.at(i).name, raws.at(i).mime, raws.at(i).bytes, ids.at(i), true});
  }
  co_return out;
}

}  // namespace detail

QCoro::Task<QList<SharedFile>> buildSharedFiles(QJsonArray pageItems, QStringList savedImagePaths) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QList<detail::_Raw> raws;
  int counter = 0;
  QNetworkAccessManager network;
  network.setCookieJar(nullptr);
  for (const QJsonValue &item : pageItems) {
    if (!item.isObject() || !item.toObject().value(QLatin1String("src")).isString()) continue;
    const QString src = item.toObject().value(QLatin1String("src")).toString();
    std::optional<detail::_Raw> raw;
    if (src.startsWith(QLatin1String("data:"))) {
      const qsizetype comma = src.indexOf(u',');
      if (comma < 0) continue;
      const QString header = src.mid(5, comma - 5);
      if (!header.endsWith(QLatin1String(";base64"))) continue;
      const QByteArray payload = QStringView(src).mid(comma + 1).toLatin1();
      const auto job = [payload] {
        return QByteArray::fromBase64Encoding(
            payload, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
      };
      QFuture<QByteArray::FromBase64Result> future = QtConcurrent::run(job);
      auto decoded = co_await future;
      if (!decoded) continue;
      raw = detail::_Raw{{}, header.section(u';', 0, 0), std::move(*decoded)};
    } else if (src.startsWith(QLatin1String("http://")) || src.startsWith(QLatin1String("https://"))) {
      const QUrl url(src);
      raw = co_await fetchImage(&network, url);
    }
    if (!raw || raw->bytes.isEmpty()) continue;
    ++counter;
    raw->name = QStringLiteral("vexal-%1-%2%3").arg(stamp, QString::number(counter), extensionForImageMime(raw->mime));
    raws.append(std::move(*raw));
  }
  for (const QString &path : savedImagePaths) {
    if (!QFileInfo(path).isFile()) continue;
    QString name = lastComponent(path);
    if (name.isEmpty()) name = QStringLiteral("image");
    auto bytes = co_await readInBackground(path);
    if (!bytes) continue;
    raws.append(detail::_Raw{name, mimeFromName(name), std::move(*bytes)});
  }
  co_return co_await detail::_finish(std::move(raws));
}

QCoro::Task<QList<SharedFile>> sharedFilesFromPaths(QStringList paths) {
  QList<detail::_Raw> raws;
  for (const QString &path : paths) {
    QString name = lastComponent(path);
    if (name.isEmpty()) name = QStringLiteral("file");
    auto bytes = co_await readInBackground(path);
    if (!bytes) continue;
    raws.append(detail::_Raw{name, mimeFromName(name), std::move(*bytes)});
  }
  co_return co_await detail::_finish(std::move(raws));
}
