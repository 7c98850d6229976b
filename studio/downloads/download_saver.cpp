#include "studio/downloads/download_saver.h"

#include "platform/console.h"
#include "platform/data_url.h"
#include "platform/file_names.h"
#include "platform/known_folders.h"
#include "platform/loopback_request.h"
#include "platform/part_file.h"
#include "platform/platform.h"
#include "platform/wakeup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

namespace {

// Network errors quote the request's address, whose query may hold a sign-in secret.
void logFailure(const QString &error) {
  console::line(QStringLiteral("[VEXAL] download failed: ") + console::withoutUrlSecrets(error));
}

constexpr qint64 kReadSlice = 1024 * 1024;

// An image by its name, or by its content type when the name has no extension; a name that says
// otherwise ("setup.exe" sent as image/png) wins over the type.
bool countsAsImage(const QString &name, const QString &contentType) {
  if (!detail::_extension(name).isEmpty()) return isImageName(name);
  return contentType.trimmed().startsWith(QLatin1String("image/"), Qt::CaseInsensitive);
}

bool isUtf8(const QByteArray &bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(utf8(bytes));
  return !utf8.hasError();
}

bool isHttp(const QString &url) {
  return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QByteArray cookieHeader(const QList<QNetworkCookie> &cookies) {
  QByteArrayList parts;
  for (const QNetworkCookie &c : cookies) parts.append(c.name() + '=' + c.value());
  return parts.join("; ");
}

}  // namespace

DownloadSaver::DownloadSaver(CookieReader cookies, Limits limits, QObject *parent)
    : QObject(parent), _cookies(std::move(cookies)), _limits(limits) {
  // Cookies come only from the browser engine's store, one hop at a time; the network manager
  // keeps none of its own.
  _network.setCookieJar(nullptr);
  // What a crash left half-written in the Downloads folder goes at the next start.
  PartFile::removeLeftovers(_downloadsDir());
}

QCoro::Task<QList<QNetworkCookie>> DownloadSaver::_cookiesFor(QUrl url) {
  if (!_cookies) co_return {};
  try {
    co_return co_await _cookies(url);
  } catch (const std::exception &e) {
    // A cookie store that cannot be read only means the request goes without cookies.
    co_return {};
  }
}

QCoro::Task<> DownloadSaver::fromRequest(Request request) {
  QPointer<DownloadSaver> self(this);
  const QString urlText = request.url.toString(QUrl::FullyEncoded);
  if (urlText.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
    const QString name =
        request.suggestedName.isEmpty() ? QStringLiteral("download") : request.suggestedName;
    co_await fromDataUrl(urlText, name);
    co_return;
  }
  if (!isHttp(urlText)) co_return;  // blob: and other schemes are not fetched

  QString name = request.suggestedName;
  if (name.isEmpty()) {
    const QString path = request.url.path(QUrl::FullyDecoded);
    name = path.mid(path.lastIndexOf(u'/') + 1);
  }
  if (name.isEmpty()) name = QStringLiteral("download");

  QElapsedTimer clock;
  clock.start();
  // Never negative: a negative limit would wait without end.
  const auto timeLeft = [&clock, limit = _limits.requestLimit] {
    return std::max(std::chrono::milliseconds::zero(),
                    limit - std::chrono::milliseconds(clock.elapsed()));
  };
  QUrl url = request.url;
  // Redirects are followed here rather than by the network manager, so that every hop carries
  // the cookies of its own address and never those of the first one.
  for (int hop = 0;; ++hop) {
    const QList<QNetworkCookie> cookies = co_await _cookiesFor(url);
    if (!self) co_return;
    QNetworkRequest req = loopbackAwareRequest(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!cookies.isEmpty()) req.setRawHeader("cookie", cookieHeader(cookies));

    if (timeLeft() <= std::chrono::milliseconds::zero()) {
      logFailure(QStringLiteral("timed out"));
      co_return;
    }
    QPointer<QNetworkReply> reply = _network.get(req);
    // The reply goes when this hop ends, unless it went with the saver already.
    const auto owner = qScopeGuard([reply] {
      if (reply) reply->deleteLater();
    });
    // The body is taken as it arrives: what waits in memory stays small however large the file.
    reply->setReadBufferSize(kReadSlice);
    auto wake = std::make_shared<Wakeup>();
    connect(reply, &QNetworkReply::metaDataChanged, wake.get(), &Wakeup::fired);
    connect(reply, &QNetworkReply::readyRead, wake.get(), &Wakeup::fired);
    connect(reply, &QNetworkReply::finished, wake.get(), &Wakeup::fired);
    const std::function<bool()> answered = [reply] {
      return !reply || reply->isFinished() ||
             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    };
    const bool inTime = co_await waitUntil(wake, answered, timeLeft());
    if (!self || !reply) co_return;
    if (!inTime) {
      reply->abort();
      logFailure(QStringLiteral("timed out"));
      co_return;
    }
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid()) {
      logFailure(reply->errorString());
      co_return;
    }
    const int status = statusValue.toInt();
    if (status >= 300 && status < 400 && reply->hasRawHeader("location")) {
      const QUrl next = url.resolved(QUrl::fromEncoded(reply->rawHeader("location")));
      reply->abort();
      if (hop >= maxRedirects || !isHttp(next.toString()) ||
          (url.scheme() == u"https" && next.scheme() != u"https")) {
        logFailure(QStringLiteral("redirect not followed"));
        co_return;
      }
      url = next;
      continue;
    }
    if (status < 200 || status > 299) {
      reply->abort();
      co_return;
    }
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > _limits.maxDownloadBytes) {
      reply->abort();
      logFailure(QStringLiteral("larger than %1 bytes").arg(_limits.maxDownloadBytes));
      co_return;
    }

    const QString safe = safeFileName(name);
    const bool image = countsAsImage(safe, QString::fromLatin1(reply->rawHeader("content-type")));
    const QString folder = _downloadsDir();
    if (folder.isEmpty()) {
      reply->abort();
      co_return;
    }
    PartFile part;
    if (!QDir().mkpath(folder) || !part.open(folder, safe)) {
      reply->abort();
      logFailure(part.errorString().isEmpty() ? QStringLiteral("cannot create %1").arg(folder)
                                              : part.errorString());
      co_return;
    }
    part.markOrigin(url);
    const std::function<bool()> moreOrDone = [reply] {
      return !reply || reply->bytesAvailable() > 0 || reply->isFinished();
    };
    while (true) {
      const QByteArray chunk = reply->read(kReadSlice);
      if (!chunk.isEmpty()) {
        if (part.size() + chunk.size() > _limits.maxDownloadBytes) {
          reply->abort();
          logFailure(QStringLiteral("larger than %1 bytes").arg(_limits.maxDownloadBytes));
          co_return;
        }
        if (!part.write(chunk)) {
          reply->abort();
          logFailure(part.errorString());
          co_return;
        }
        continue;
      }
      if (reply->isFinished()) break;
      const bool more = co_await waitUntil(wake, moreOrDone, timeLeft());
      if (!self || !reply) co_return;
      if (!more) {
        reply->abort();
        logFailure(QStringLiteral("timed out"));
        co_return;
      }
    }
    if (reply->error() != QNetworkReply::NoError) {
      logFailure(reply->errorString());
      co_return;
    }
    _finish(part, folder, safe, image);
    co_return;
  }
}

QCoro::Task<> DownloadSaver::fromDataUrl(QString dataUrl, QString name, QUrl origin) {
  const std::optional<DataUrl> data = DataUrl::parse(dataUrl);
  if (!data) co_return;
  std::optional<QByteArray> bytes;
  if (data->isBase64()) {
    bytes = data->base64Bytes();
    if (!bytes) {
      logFailure(QStringLiteral("invalid Base64 data"));
      co_return;
    }
  } else {
    // Without the marker the payload is text: percent escapes, and UTF-8 once decoded.
    bytes = data->percentDecodedBytes();
    if (!bytes || !isUtf8(*bytes)) {
      logFailure(QStringLiteral("invalid percent-encoded data"));
      co_return;
    }
  }
  const QString mime = data->mimeType();
  if (detail::_extension(name).isEmpty() && mime.startsWith(QLatin1String("image/")))
    name += extensionForImageMime(mime);
  co_await save(std::move(*bytes), name, mime, origin);
}

QCoro::Task<> DownloadSaver::save(QByteArray bytes, QString name, QString contentType,
                                  QUrl origin) {
  const QString safe = safeFileName(name);
  const bool image = countsAsImage(safe, contentType);
  const QString folder = _downloadsDir();
  if (folder.isEmpty()) co_return;
  PartFile part;
  if (!QDir().mkpath(folder) || !part.open(folder, safe)) {
    logFailure(part.errorString().isEmpty() ? QStringLiteral("cannot create %1").arg(folder)
                                            : part.errorString());
    co_return;
  }
  part.markOrigin(origin);
  if (!part.write(bytes)) {
    // The part file goes with `part`: a half-written download is worse than none.
    logFailure(part.errorString());
    co_return;
  }
  _finish(part, folder, safe, image);
}

void DownloadSaver::_finish(PartFile &part, const QString &folder, const QString &safeName,
                            bool image) {
  const CreatedFile created = finishUniqueFile(part, folder, safeName);
  if (!created.ok()) {
    logFailure(created.error);
    return;
  }
  if (image) _sessionImages.append(created.path);
  emit saved(QStringLiteral("Saved to Downloads: ") + QFileInfo(created.path).fileName());
}

QStringList DownloadSaver::sessionImages() const {
  QStringList out;
  QSet<QString> seen;
  for (const QString &path : _sessionImages) {
    if (seen.contains(path)) continue;
    seen.insert(path);
    if (QFileInfo::exists(path)) out.append(path);
  }
  return out;
}

QString DownloadSaver::_downloadsDir() const {
  try {
    const QString folder = Platform::knownFolders().downloads();
    if (!folder.isEmpty()) return folder;
  } catch (const std::exception &) {
    // No known-folders facility: fall back to the home folder below.
  }
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) home = qEnvironmentVariable("USERPROFILE");
  if (home.isEmpty()) return {};
  return QDir(home).filePath(QStringLiteral("Downloads"));
}
