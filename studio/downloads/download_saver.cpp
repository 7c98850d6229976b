#include "studio/downloads/download_saver.h"

#include "platform/console.h"
#include "platform/data_url.h"
#include "platform/file_names.h"
#include "platform/known_folders.h"
#include "platform/part_file.h"
#include "platform/platform.h"
#include "platform/work_pool.h"
#include "services/picture_history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

// Network errors quote the request's address, whose query may hold a sign-in secret.
void logFailure(const QString &error) {
  console::line(QStringLiteral("[VEXAL] download failed: ") + console::withoutUrlSecrets(error));
}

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

// The name a download is saved under: the one the page suggests, else the address's last part.
QString downloadName(const QUrl &url, const QString &suggested) {
  QString name = suggested;
  if (name.isEmpty()) {
    const QString path = url.path(QUrl::FullyDecoded);
    name = path.mid(path.lastIndexOf(u'/') + 1);
  }
  return name.isEmpty() ? QStringLiteral("download") : name;
}

}  // namespace

DownloadSaver::DownloadSaver(CookieReader cookies, Limits limits, QObject *parent)
    : QObject(parent), _fetch(limits, std::move(cookies)) {
  // What a crash left half-written in the Downloads folder goes at the next start.
  PartFile::removeLeftovers(_downloadsDir());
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

  const QString safe = safeFileName(downloadName(request.url, request.suggestedName));
  const QString folder = _downloadsDir();
  if (folder.isEmpty()) co_return;
  PartFile part;
  if (!_openPart(part, folder, safe)) co_return;
  const FetchAnswer answer = co_await _fetch.toFile(request.url, &part);
  if (!self) co_return;
  if (!answer.error.isEmpty()) {
    logFailure(answer.error);
    co_return;
  }
  // A server that answers with an error page gives no file.
  if (!answer.ok()) co_return;
  part.markOrigin(answer.url);
  co_await _finish(part, folder, safe, countsAsImage(safe, answer.contentType));
}

QCoro::Task<> DownloadSaver::fromDataUrl(QString dataUrl, QString name, QUrl origin) {
  const std::optional<DataUrl> data = DataUrl::parse(dataUrl);
  if (!data) co_return;
  // Four payload characters carry at most three bytes; refuse before decoding a copy.
  if (data->payload().size() / 4 * 3 > limits().maxBytes) {
    logFailure(QStringLiteral("larger than %1 bytes").arg(limits().maxBytes));
    co_return;
  }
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
  co_await save(std::move(*bytes), withImageExtension(name, mime), mime, origin);
}

QCoro::Task<> DownloadSaver::save(QByteArray bytes, QString name, QString contentType,
                                  QUrl origin) {
  const QString safe = safeFileName(name);
  const bool image = countsAsImage(safe, contentType);
  const QString folder = _downloadsDir();
  if (folder.isEmpty()) co_return;
  PartFile part;
  if (!_openPart(part, folder, safe)) co_return;
  part.markOrigin(origin);
  if (!part.write(bytes)) {
    // The part file goes with `part`: a half-written download is worse than none.
    logFailure(part.errorString());
    co_return;
  }
  co_await _finish(part, folder, safe, image);
}

std::optional<DownloadSaver::Staged> DownloadSaver::stage(const QUrl &url,
                                                          const QString &suggestedName) {
  const QString folder = _downloadsDir();
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    logFailure(QStringLiteral("no Downloads folder"));
    return std::nullopt;
  }
  const QString safe = safeFileName(downloadName(url, suggestedName));
  return Staged{folder, safe, PartFile::tempPathFor(folder, safe)};
}

QCoro::Task<> DownloadSaver::finishStaged(Staged staged, QString contentType, QUrl origin) {
  PartFile part;
  if (!part.adopt(staged.partPath)) {
    logFailure(part.errorString());
    co_return;
  }
  part.markOrigin(origin);
  co_await _finish(part, staged.folder, staged.safeName,
                   countsAsImage(staged.safeName, contentType));
}

void DownloadSaver::dropStaged(const Staged &staged, const QString &error) {
  logFailure(error);
  QFile::remove(staged.partPath);
}

bool DownloadSaver::_openPart(PartFile &part, const QString &folder, const QString &safeName) {
  if (QDir().mkpath(folder) && part.open(folder, safeName)) return true;
  logFailure(part.errorString().isEmpty() ? QStringLiteral("cannot create %1").arg(folder)
                                          : part.errorString());
  return false;
}

QCoro::Task<> DownloadSaver::_finish(PartFile &part, const QString &folder, const QString &safeName,
                                     bool image) {
  QPointer<DownloadSaver> self(this);
  // Flushing a large file to disk takes far longer than a frame: it runs on a worker, while
  // `part` waits in the caller's frame.
  QFuture<CreatedFile> finishing = QtConcurrent::run(
      workPool(), [&part, folder, safeName] { return finishUniqueFile(part, folder, safeName); });
  co_await finishing;
  const CreatedFile created = finishing.result();
  if (!self) co_return;
  if (!created.ok()) {
    logFailure(created.error);
    co_return;
  }
  if (image) {
    _sessionImages.append(created.path);
    picture_history::noteFile(HistoryEvent::Kind::saved, created.path);
  }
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
  // Qt's home folder is the right one on every system (the profile folder on Windows); it answers
  // the root folder when there is none.
  const QString home = QDir::homePath();
  if (home.isEmpty() || home == QDir::rootPath()) return {};
  return QDir(home).filePath(QStringLiteral("Downloads"));
}
