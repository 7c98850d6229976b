/*
 * Takes what the page hands to the injected share functions through two host handlers and turns
 * each data URL or http(s) link into a file in a new private temporary folder, then gives the
 * files to the platform share facility. shareMultipleFiles guards against a second share with
 * _isSharing, raises the cover and awaits _prepareAndShare. That step decodes each entry, or
 * fetches it through _fetch and the ScreenedFetch made in the constructor, writes it under a
 * generated name and opens the share sheet after a short pause. Every await is followed by a
 * QPointer check, since the bridge may be destroyed while a share is suspended.
 */
#include "screens/webapp/share_bridge.h"

#include "platform/console.h"
#include "platform/known_folders.h"
#include "platform/part_file.h"
#include "platform/platform.h"
#include "platform/share.h"
#include "platform/web/browser_page.h"
#include "platform/web/site_list.h"
#include "screens/webapp/download_bridge.h"
#include "screens/webapp/page_handover.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include <qcoro/qcorotimer.h>

namespace webapp {
namespace {

// A link that neither answers nor fails would keep the share cover up for good.
constexpr std::chrono::milliseconds kFetchTimeout{60000};
// The share sheet opens a moment after the cover says so, once the files are surely on disk.
constexpr auto kOpenDelay = std::chrono::milliseconds(500);

}  // namespace

ShareBridge::ShareBridge(Screen screen, FetchLimits limits, QObject *parent)
    : QObject(parent), _screen(std::move(screen)) {
  // The caller's limits can only tighten the bridge's own: a 100 MB cap given in limits becomes
  // the 64 MB of kMaxFileBytes, while a 30 s time limit stays 30 s.
  limits.maxBytes = std::min(limits.maxBytes, kMaxFileBytes);
  limits.requestLimit = std::min(limits.requestLimit, kFetchTimeout);
  // The fetcher is parented to the bridge, so it lives as long as the bridge, and one fetcher
  // serves every share.
  _fetcher = new ScreenedFetch(limits, {}, this);
}

// The copies go with the folder.
ShareBridge::~ShareBridge() = default;

// Empty before the first share, when the folder could not be created, and after a dismissed or
// failed share reset it.
QString ShareBridge::shareFolder() const { return _folder ? _folder->path() : QString(); }

// The script sets a flag on the window so it installs only once per document; when the flag is
// already set, its top-level return ends the whole enclosing script. canShare says yes to any data
// with files, otherwise defers to the engine's own function, and without one accepts only data
// with a url. share reads each file into a data URL, skipping files that fail to read, and sends
// the list to shareMultipleHandler; a url goes to shareHandler; anything else goes to the engine's
// own share or is rejected with NotAllowedError.
QString ShareBridge::sharePart() {
  // Engines without a web share function of their own (desktop Chromium builds on Linux) get one
  // all the same: files and links are exactly what the host can share. What only the page's own
  // function could share (text alone) is then refused as an engine without sharing would.
  return QStringLiteral(
      "if (window.__vexalShareInjected) {\n"
      "  console.log('Share interception already set up');\n"
      "  return true;\n"
      "}\n"
      "window.__vexalShareInjected = true;\n"
      "(function(){\n"
      "function fileToDataURL(file){\n"
      "  return new Promise(function(resolve, reject){\n"
      "    var reader = new FileReader();\n"
      "    reader.onload = function(){ resolve(reader.result); };\n"
      "    reader.onerror = function(){ reject(reader.error || new Error('Read failed')); };\n"
      "    reader.readAsDataURL(file);\n"
      "  });\n"
      "}\n"
      "function hasFiles(data){ return !!(data && data.files && data.files.length > 0); }\n"
      "function captionOf(data){ return String((data && (data.text || data.title)) || ''); }\n"
      "var nav = window.navigator;\n"
      "var ownShare = typeof nav.share === 'function' ? nav.share : null;\n"
      "var ownCanShare = typeof nav.canShare === 'function' ? nav.canShare : null;\n"
      "function replace(name, fn){\n"
      "  try { Object.defineProperty(nav, name, {configurable: true, writable: true,"
      " value: fn}); }\n"
      "  catch (e) { nav[name] = fn; }\n"
      "}\n"
      "replace('canShare', function(data){\n"
      "  if (hasFiles(data)) return true;\n"
      "  if (ownCanShare) return ownCanShare.apply(nav, arguments);\n"
      "  return !!(data && data.url);\n"
      "});\n"
      "replace('share', async function(data){\n"
      "  try {\n"
      "    if (hasFiles(data)) {\n"
      "      var urls = [];\n"
      "      for (var i = 0; i < data.files.length; i++) {\n"
      "        try { urls.push(await fileToDataURL(data.files[i])); }\n"
      "        catch (e) { console.log('Could not convert file ' + (i + 1) + ': ' + e); }\n"
      "      }\n"
      "      if (!urls.length) {\n"
      "        console.log('No files could be converted');\n"
      "        throw new Error('Failed to process files');\n"
      "      }\n"
      "      await window.vexalHost.callHandler('shareMultipleHandler', urls, captionOf(data));\n"
      "      return;\n"
      "    }\n"
      "    if (data && data.url) {\n"
      "      await window.vexalHost.callHandler('shareHandler', String(data.url),"
      " captionOf(data));\n"
      "      return;\n"
      "    }\n"
      "    if (ownShare) return await ownShare.apply(nav, arguments);\n"
      "    throw new DOMException('Sharing text is not supported here', 'NotAllowedError');\n"
      "  } catch (e) {\n"
      "    console.log('Share error: ' + e);\n"
      "    throw e;\n"
      "  }\n"
      "});\n"
      "})();\n");
}

QString ShareBridge::closingLine() {
  return QStringLiteral("console.log('Vexal native share interception loaded successfully');\n");
}

void ShareBridge::registerHandlers(web::BrowserPage *page, const web::SiteList &sites) {
  // Only the screen's own sites share through the host; what they hand over only ever becomes
  // files under names of our own in a private folder.
  QPointer<ShareBridge> self(this);
  // handler(several) builds the callback for one of the two handler names; both start the same
  // shareMultipleFiles and differ only in how readShareArguments reads the arguments. Arguments
  // that do not parse, or a call after the bridge is gone, answer an empty QVariant; true only
  // says that the share was started, not that it went through.
  const auto handler = [self](bool several) {
    return [self, several](const QVariantList &args) {
      std::optional<PageShare> share = readShareArguments(args, several);
      if (!self || !share) return QVariant();
      self->shareMultipleFiles(std::move(share->urls), std::move(share->text));
      return QVariant(true);
    };
  };
  page->addHandler(QStringLiteral("shareHandler"), sites, handler(false));
  page->addHandler(QStringLiteral("shareMultipleHandler"), sites, handler(true));
}

// An optional holding an empty string still counts as given, so the subject is then empty rather
// than the default line.
QString ShareBridge::subjectFor(const std::optional<QString> &text) {
  return text ? *text : QStringLiteral("Shared from Vexal Studio");
}

// A single link or data URL is shared as a one-entry list, under the same limits and cover.
QCoro::Task<> ShareBridge::shareFile(QString url, std::optional<QString> text) {
  return shareMultipleFiles(QStringList{url}, std::move(text));
}

// The cover is touched only while the screen is shown, so a share that finishes in the background
// does not raise it again.
void ShareBridge::_setStatus(const QString &status) {
  if (_screen.shown()) _screen.setCover(true, status);
}

QCoro::Task<> ShareBridge::shareMultipleFiles(QStringList urls, std::optional<QString> text) {
  // A second request is dropped, not queued, and it leaves the running share's folder and flag as
  // they are.
  if (_isSharing) {
    console::line(QStringLiteral("Share already in progress, ignoring request"));
    co_return;
  }
  QPointer<ShareBridge> self(this);
  _isSharing = true;
  _screen.setCover(true, QStringLiteral("Preparing %1 file(s)...").arg(urls.size()));
  console::line(QStringLiteral("Sharing %1 files...").arg(urls.size()));
  std::optional<QString> error;
  // An exception thrown while preparing or sharing becomes the error text, so it takes the same
  // failure path and the flag is still cleared below.
  try {
    error = co_await _prepareAndShare(std::move(urls), std::move(text));
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  // If the bridge was destroyed during the await, none of its members may be touched, not even
  // _isSharing.
  if (!self) co_return;
  if (error) {
    console::line(QStringLiteral("Share error: ") + *error);
    if (_screen.shown()) _screen.fail(QStringLiteral("Share failed: ") + *error);
  }
  // Over whether or not the screen is on show, so the next share is heard and no cover is left.
  _isSharing = false;
  _screen.setCover(false, QString());
}

QCoro::Task<std::optional<QString>> ShareBridge::_prepareAndShare(QStringList urls,
                                                                  std::optional<QString> text) {
  QPointer<ShareBridge> self(this);
  // The count is checked before any folder is made, so a list of 51 entries fails at once without
  // anything being decoded.
  const qsizetype total = urls.size();
  if (total > kMaxFiles)
    co_return QStringLiteral("Too many files to share (at most %1)").arg(kMaxFiles);
  QString temporary;
  try {
    temporary = Platform::knownFolders().temporary();
  } catch (const FacilityMissing &e) {
    co_return QString::fromUtf8(e.what());
  }
  // The last share's copies go now; this share's live in a new folder that only the user can
  // open (made 0700, the files 0600).
  _folder = std::make_unique<QTemporaryDir>(temporary + QStringLiteral("/vexal-share-XXXXXX"));
  // The invalid folder is dropped on failure so that shareFolder answers empty.
  if (!_folder->isValid()) {
    const QString error = _folder->errorString();
    _folder.reset();
    co_return QStringLiteral("Cannot create a folder in %1: %2").arg(temporary, error);
  }
  const QString folder = _folder->path();
  QList<ShareFile> files;
  // k counts from 1 because it names the file in status and log lines, while urls[k - 1] is the
  // entry itself.
  for (int k = 1; k <= total; ++k) {
    const QString &url = urls[k - 1];
    _setStatus(QStringLiteral("Processing file %1 of %2...").arg(k).arg(total));
    QByteArray bytes;
    QString mimeType;
    if (url.startsWith(u"data:")) {
      console::line(QStringLiteral("Processing base64 data URL #%1...").arg(k));
      ShareData d = readShareDataUrl(url, kMaxFileBytes);
      // A data entry the reader does not recognise is only skipped, but one it recognises with an
      // error, such as a file over kMaxFileBytes, fails the whole share.
      if (!d.matched) {
        console::line(QStringLiteral("Invalid data URL format for file #%1, skipping").arg(k));
        continue;
      }
      if (!d.error.isEmpty()) co_return QStringLiteral("File #%1: %2").arg(k).arg(d.error);
      bytes = std::move(d.bytes);
      mimeType = d.mimeType;
    } else if (url.startsWith(u"http")) {
      console::line(QStringLiteral("Downloading file #%1 for share: %2")
                        .arg(k)
                        .arg(console::withoutUrlSecrets(url.left(200))));
      bool skip = false;
      const std::optional<QString> failed = co_await _fetch(url, k, &bytes, &mimeType, &skip);
      if (!self) co_return std::nullopt;
      if (failed) co_return failed;
      if (skip) continue;
    } else {
      console::line(QStringLiteral("Unsupported URL format for file #%1, skipping").arg(k));
      continue;
    }
    // The name is entirely ours: nothing the page sent can steer it out of the folder.
    const QString name = DownloadBridge::generateUniqueFileName(sharedExtension(mimeType), k - 1);
    const QString path = folder + u'/' + name;
    // Failure at any of the four steps ends the share with the path and the part file's error;
    // permissions are set on the temporary path before finishAs gives it the final name.
    PartFile file;
    if (!file.open(folder, name) || !file.write(bytes) ||
        !QFile::setPermissions(file.tempPath(), QFile::ReadOwner | QFile::WriteOwner) ||
        !file.finishAs(path))
      co_return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    files.append({path, mimeType});
    console::line(
        QStringLiteral("Prepared file #%1: %2 (%3 bytes)").arg(k).arg(path).arg(bytes.size()));
  }
  // Every entry may have been skipped (unrecognised data URLs, answers other than 200, other
  // schemes); the share then fails instead of opening an empty sheet.
  if (files.isEmpty()) co_return QStringLiteral("No valid files to share");

  _setStatus(QStringLiteral("Opening share dialog..."));
  QStringList paths;
  for (const ShareFile &f : std::as_const(files)) paths << f.path;
  console::line(QStringLiteral("Sharing %1 file(s): %2").arg(files.size()).arg(paths.join(u", ")));
  for (const ShareFile &f : std::as_const(files)) {
    const QFileInfo info(f.path);
    console::line(QStringLiteral("  %1 exists: %2, size: %3")
                      .arg(f.path)
                      .arg(info.exists() ? u"true" : u"false")
                      .arg(info.size()));
  }
  // The pointer is checked again after the pause because the bridge may have been destroyed
  // meanwhile.
  co_await QCoro::sleepFor(kOpenDelay);
  if (!self) co_return std::nullopt;

  ShareRequest request;
  // Without text the subject is the default line and the body text is empty.
  request.subject = subjectFor(text);
  request.text = text.value_or(QString());
  request.files = files;
  ShareResult result = ShareResult::unavailable;
  try {
    // FacilityMissing, meaning the platform has no share facility, fails the share with its
    // message; other exceptions reach the catch in shareMultipleFiles.
    result = co_await Platform::share().share(std::move(request));
  } catch (const FacilityMissing &e) {
    co_return QString::fromUtf8(e.what());
  }
  if (!self) co_return std::nullopt;
  console::line(QStringLiteral("Share result: ") + shareResultName(result));
  // Nothing was shared: nothing will read the copies.
  if (result != ShareResult::success) _folder.reset();
  // While the screen is hidden the outcome is only logged, and a dismissal is never reported as an
  // error.
  if (!_screen.shown()) co_return std::nullopt;
  if (result == ShareResult::success)
    _screen.confirm(QStringLiteral("Shared %1 file(s) successfully!").arg(files.size()));
  else if (result == ShareResult::dismissed)
    console::line(QStringLiteral("Share was dismissed by user"));
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ShareBridge::_fetch(QString url, int index, QByteArray *bytes,
                                                        QString *mimeType, bool *skip) {
  QPointer<ShareBridge> self(this);
  const QUrl target(url);
  if (!target.isValid() || (target.scheme() != u"http" && target.scheme() != u"https")) {
    console::line(QStringLiteral("Unsupported URL format for file #%1, skipping").arg(index));
    *skip = true;
    co_return std::nullopt;
  }
  FetchAnswer answer = co_await _fetcher->toMemory(target);
  if (!self) co_return std::nullopt;
  // An error from the fetcher (such as a broken transfer or an exceeded limit) fails the whole
  // share, whereas a status other than 200 only skips this entry.
  if (!answer.error.isEmpty())
    co_return QStringLiteral("File #%1: %2").arg(index).arg(answer.error);
  if (answer.status != 200) {
    console::line(QStringLiteral("Failed to fetch file #%1, skipping").arg(index));
    *skip = true;
    co_return std::nullopt;
  }
  *bytes = std::move(answer.bytes);
  *mimeType = answer.contentType.isEmpty() ? QStringLiteral("image/jpeg") : answer.contentType;
  co_return std::nullopt;
}

}  // namespace webapp
