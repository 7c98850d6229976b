/*
 * Carries files that pages of the screen's own sites hand over into a folder under the documents
 * location, and image files on into the gallery. Scripts injected into the page wrap Blob and
 * URL.createObjectURL to cache image blobs as data URLs, catch clicks on data: and blob: download
 * links, and send them in batches to the handlers that registerHandlers installs. Downloads the
 * engine starts arrive through onDownloadStart. Every route ends in downloadFile or
 * downloadMultipleFiles, which append to _downloadQueue, and a single _processDownloadQueue run
 * drains that queue through _downloadSingleFile. _batchTotal and _batchDone, shared by these
 * methods, drive the progress notice and the final confirmation.
 */
#include "screens/webapp/download_bridge.h"

#include "platform/console.h"
#include "platform/gallery_saver.h"
#include "platform/json_literal.h"
#include "platform/known_folders.h"
#include "platform/part_file.h"
#include "platform/platform.h"
#include "platform/web/browser_page.h"
#include "platform/web/site_list.h"
#include "platform/web/download_start.h"
#include "platform/web/web_view_handle.h"
#include "screens/webapp/page_handover.h"
#include "services/picture_history.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>

#include <chrono>

#include <qcoro/qcorotimer.h>

namespace webapp {
namespace {

// A page or a server can hand over anything; nothing bigger than this is held in memory.
constexpr qint64 kMaxDownloadBytes = 256ll * 1024 * 1024;
// Entries waiting at once; a page that floods the queue loses the surplus.
constexpr int kMaxQueued = 500;

// Blob constructor and object-URL wrappers: every image blob gets an identifier at once and its
// content is read as a data URL in the background, so a later click needs no second read.
const char *kBlobWrappers =
    "(function(){\n"
    "  var RealBlob = window.Blob;\n"
    "  function newId(){ return 'blob_' + Date.now() + '_' +"
    " Math.random().toString(36).substr(2, 9); }\n"
    "  function VexalBlob(parts, options){\n"
    "    var blob = arguments.length > 1 ? new RealBlob(parts, options)"
    " : (arguments.length ? new RealBlob(parts) : new RealBlob());\n"
    "    if (options && typeof options.type === 'string' && options.type.indexOf('image/') === 0)"
    " {\n"
    "      var id = newId();\n"
    "      try { blob.__vexalId = id; } catch (e) {}\n"
    "      var reader = new FileReader();\n"
    "      reader.onload = function(){ window.__vexalBlobData[id] = reader.result; };\n"
    "      reader.readAsDataURL(blob);\n"
    "    }\n"
    "    return blob;\n"
    "  }\n"
    "  Object.setPrototypeOf(VexalBlob, RealBlob);\n"
    "  VexalBlob.prototype = RealBlob.prototype;\n"
    "  window.Blob = VexalBlob;\n"
    "  var realCreate = URL.createObjectURL;\n"
    "  URL.createObjectURL = function(obj){\n"
    "    var u = realCreate.apply(URL, arguments);\n"
    "    if (obj && obj.__vexalId) window.__vexalBlobUrlMap[u] = obj.__vexalId;\n"
    "    return u;\n"
    "  };\n"
    "})();\n";

}  // namespace

DownloadBridge::DownloadBridge(Screen screen, bool showDownloadSnackbar, FetchLimits limits,
                               QObject *parent)
    : QObject(parent), _screen(std::move(screen)), _showDownloadSnackbar(showDownloadSnackbar) {
  // The caller's byte limit can only be lowered: 1 GiB becomes 256 MiB, while 10 MiB stays 10 MiB.
  limits.maxBytes = std::min(limits.maxBytes, kMaxDownloadBytes);
  _fetch = new ScreenedFetch(limits, {}, this);
  // What a crash left half-written in the folder goes when the screen opens again (a download
  // that another open screen is still writing is locked and stays).
  try {
    PartFile::removeLeftovers(storageFolder());
  } catch (const std::exception &) {
    // No known folders on this platform: nothing was stored, so nothing was left.
  }
}

// The early flag makes a second run a no-op, and downloadPart reads the same flag so Blob is not
// wrapped twice. HostDownloadChannel is defined only when the page has none of its own, and it
// forwards each message to the host handler of the same name. The two maps are created empty here,
// before the wrappers start filling them.
QString DownloadBridge::earlyScript() {
  return QStringLiteral(
             "(function(){\n"
             "if (window.__vexalEarlyInjected) return;\n"
             "window.__vexalEarlyInjected = true;\n"
             "if (!window.HostDownloadChannel) window.HostDownloadChannel = {postMessage:"
             " function(message){ if (window.vexalHost)"
             " return window.vexalHost.callHandler('HostDownloadChannel', message); }};\n"
             "console.log('[Vexal] Early injection: wrapping Blob constructor...');\n"
             "window.__vexalBlobData = {};\n"
             "window.__vexalBlobUrlMap = {};\n"
             "%1"
             "console.log('[Vexal] Early injection complete!');\n"
             "})();\n")
      .arg(QLatin1String(kBlobWrappers));
}

// queueDownload takes only strings starting with "data:" and restarts a 2000 ms timer on each one.
// Links clicked at 0, 1 and 2.5 s therefore go out as one list at 4.5 s to
// downloadMultipleHandler. A blob link is looked up in the cache and polled every 20 ms, up to 50
// tries (about 1 s), and otherwise fetched and read afresh. Anchors made by createElement get
// their click overridden, and a capturing document listener takes user clicks. Links that are
// neither data: nor blob: are left to the page. Cache entries for a revoked object URL go 60 s
// after the revoke.
QString DownloadBridge::downloadPart() {
  return QStringLiteral(
             "(function(){\n"
             "if (window.__vexalDownloadInjected) return;\n"
             "window.__vexalDownloadInjected = true;\n"
             "console.log('[Vexal] Initializing download interception...');\n"
             "window.__vexalBlobData = window.__vexalBlobData || {};\n"
             "window.__vexalBlobUrlMap = window.__vexalBlobUrlMap || {};\n"
             "var queue = [], timer = null;\n"
             "function sendBatchedDownloads(){\n"
             "  if (queue.length) {\n"
             "    var list = queue; queue = [];\n"
             "    try { Promise.resolve(window.vexalHost.callHandler('downloadMultipleHandler',"
             " list)).catch(function(e){ console.log('[Vexal] Sending downloads failed: ' + e); });"
             " }\n"
             "    catch (e) { console.log('[Vexal] Sending downloads failed: ' + e); }\n"
             "  }\n"
             "  timer = null;\n"
             "}\n"
             "function queueDownload(dataUrl){\n"
             "  if (typeof dataUrl !== 'string' || dataUrl.indexOf('data:') !== 0) {"
             " console.log('[Vexal] Invalid data URL, skipping'); return; }\n"
             "  queue.push(dataUrl);\n"
             "  if (timer) clearTimeout(timer);\n"
             "  timer = setTimeout(sendBatchedDownloads, 2000);\n"
             "}\n"
             "if (!window.__vexalEarlyInjected) {\n%1}\n"
             "var realRevoke = URL.revokeObjectURL;\n"
             "URL.revokeObjectURL = function(u){\n"
             "  realRevoke.apply(URL, arguments);\n"
             "  setTimeout(function(){ var id = window.__vexalBlobUrlMap[u];"
             " if (id) { delete window.__vexalBlobUrlMap[u]; delete window.__vexalBlobData[id]; }"
             " }, 60000);\n"
             "};\n"
             "function getDataUrlFromBlobUrl(blobUrl, callback){\n"
             "  var id = window.__vexalBlobUrlMap[blobUrl];\n"
             "  if (!id) { callback(null); return; }\n"
             "  if (window.__vexalBlobData[id]) { callback(window.__vexalBlobData[id]); return; }\n"
             "  var tries = 0;\n"
             "  var poll = setInterval(function(){\n"
             "    tries++;\n"
             "    var data = window.__vexalBlobData[id];\n"
             "    if (data) { clearInterval(poll); callback(data); }\n"
             "    else if (tries >= 50) { clearInterval(poll); callback(null); }\n"
             "  }, 20);\n"
             "}\n"
             "window.getDataUrlFromBlobUrl = getDataUrlFromBlobUrl;\n"
             "function queueBlobLink(link){\n"
             "  getDataUrlFromBlobUrl(link, function(data){\n"
             "    if (data) { queueDownload(data); return; }\n"
             "    fetch(link).then(function(r){ return r.blob(); }).then(function(b){\n"
             "      var reader = new FileReader();\n"
             "      reader.onload = function(){ queueDownload(reader.result); };\n"
             "      reader.onerror = function(){ console.log('[Vexal] Reading a blob link"
             " failed'); };\n"
             "      reader.readAsDataURL(b);\n"
             "    }).catch(function(e){ console.log('[Vexal] Fetching a blob link failed: ' + e);"
             " });\n"
             "  });\n"
             "}\n"
             "function wantsDownload(a){ return !!(a.download || (a.hasAttribute &&"
             " a.hasAttribute('download'))); }\n"
             "function linkOf(a){ return String(a.href || a.getAttribute('href') || ''); }\n"
             "function takeLink(link){\n"
             "  if (link.indexOf('data:') === 0) { queueDownload(link); return true; }\n"
             "  if (link.indexOf('blob:') === 0) { queueBlobLink(link); return true; }\n"
             "  return false;\n"
             "}\n"
             "var realCreateElement = document.createElement;\n"
             "document.createElement = function(tag){\n"
             "  var el = realCreateElement.apply(document, arguments);\n"
             "  if (typeof tag === 'string' && tag.toLowerCase() === 'a') {\n"
             "    var ownClick = el.click;\n"
             "    el.click = function(){ if (wantsDownload(el) && takeLink(linkOf(el))) return;"
             " return ownClick.apply(el, arguments); };\n"
             "  }\n"
             "  return el;\n"
             "};\n"
             "document.addEventListener('click', function(ev){\n"
             "  var a = ev.target && ev.target.closest ? ev.target.closest('a') : null;\n"
             "  if (!a || !wantsDownload(a)) return;\n"
             "  var link = linkOf(a);\n"
             "  if (link.indexOf('data:') !== 0 && link.indexOf('blob:') !== 0) return;\n"
             "  ev.preventDefault(); ev.stopPropagation();\n"
             "  takeLink(link);\n"
             "}, true);\n"
             "console.log('[Vexal] Download interception ready!');\n"
             "})();\n")
      .arg(QLatin1String(kBlobWrappers));
}

// Each handler holds a QPointer, so a call that arrives after the bridge is gone returns an empty
// QVariant without touching it. A call with missing or unreadable arguments returns the same.
void DownloadBridge::registerHandlers(web::BrowserPage *page, const web::SiteList &sites) {
  // Only the screen's own sites hand files over; other sites the user reaches download through
  // nothing of ours. The files only ever land in the image folder under names of our own.
  QPointer<DownloadBridge> self(this);
  page->addHandler(QStringLiteral("downloadHandler"), sites, [self](const QVariantList &args) {
    const std::optional<PageDownload> download = readDownloadArguments(args);
    if (!self || !download) return QVariant();
    self->downloadFile(download->url, download->fileName);
    return QVariant(true);
  });
  page->addHandler(QStringLiteral("downloadMultipleHandler"), sites,
                   [self](const QVariantList &args) {
                     if (!self || args.isEmpty()) return QVariant();
                     // A list in the first argument is the batched form the injected script sends.
                     // Anything else is read as a single URL.
                     if (args[0].typeId() == QMetaType::QVariantList)
                       self->downloadMultipleFiles(args[0].toList());
                     else
                       self->downloadFile(args[0].toString());
                     return QVariant(true);
                   });
  page->addHandler(QStringLiteral("HostDownloadChannel"), sites, [self](const QVariantList &args) {
    if (!self || args.isEmpty()) return QVariant();
    self->_onHostChannelMessage(args[0].toString());
    return QVariant(true);
  });
}

void DownloadBridge::_onHostChannelMessage(const QString &message) {
  QString error;
  // A malformed message is only logged, and a download is queued only when one could be read. The
  // handler answers true in every case.
  const std::optional<PageDownload> download = readDownloadChannelMessage(message, &error);
  if (!error.isEmpty())
    console::line(QStringLiteral("[HostDownloadChannel] Malformed message: ") + error);
  if (download) downloadFile(download->url, download->fileName);
}

void DownloadBridge::onDownloadStart(const web::DownloadStart &download) {
  const QString url = download.url.toString(QUrl::FullyEncoded);
  const QString mime = download.mimeType.toLower();
  const QString name = download.suggestedFileName;
  console::line(QStringLiteral("[DownloadStart] url=%1 mime=%2 filename=%3")
                    .arg(console::safeUrl(download.url), mime, name));
  // These types are page content, so an HTML or JSON response offered as a download is dropped.
  // The second test drops an http or https address that has no type, no suggested name and is
  // rejected by isDownloadableUrl. The same address with a suggested name goes on.
  const bool pageContent = mime.contains(u"text/html") || mime.contains(u"text/xml") ||
                           mime.contains(u"application/xhtml") ||
                           mime.contains(u"application/json");
  const bool unknownLink =
      mime.isEmpty() && url.startsWith(u"http") && !isDownloadableUrl(url) && name.isEmpty();
  if (pageContent || unknownLink) {
    console::line(QStringLiteral("[DownloadStart] Ignored page-content download: mime=%1 %2")
                      .arg(mime, console::safeUrl(download.url)));
    return;
  }
  downloadFile(url, name);
}

void DownloadBridge::downloadFile(const QString &url, const std::optional<QString> &fileName) {
  // An address isDownloadableUrl rejects still passes when the caller gave a non-empty file name.
  // The stored name itself is generated later in _downloadSingleFile.
  if (!isDownloadableUrl(url) && (!fileName || fileName->isEmpty())) {
    console::line(QStringLiteral("[Download] Skipped non-downloadable URL: ") +
                  console::withoutUrlSecrets(url.left(200)));
    return;
  }
  if (_downloadQueue.size() >= kMaxQueued) {
    console::line(QStringLiteral("[Download] Queue full, dropped a download"));
    return;
  }
  // The page URL is taken now as the entry's origin, because the view may show another page by the
  // time the entry is processed.
  _downloadQueue.append({url, fileName, _pageUrl()});
  // While a run is active, each new entry extends its total. Otherwise a new batch starts from the
  // queue's size. For example, one call when idle gives total 1 and the notice "Downloading...". A
  // second call during that download makes total 2, and once the first finishes the notice reads
  // "Downloading 2/2...".
  if (_isProcessingQueue) {
    ++_batchTotal;
  } else {
    _batchTotal = int(_downloadQueue.size());
    _batchDone = 0;
  }
  console::line(
      QStringLiteral("Added file to download queue. Queue size: %1").arg(_downloadQueue.size()));
  // The task is started without being awaited. It runs until its first suspension and then
  // continues from the event loop, while _isProcessingQueue stops later calls from starting a
  // second run.
  if (!_isProcessingQueue) _processDownloadQueue();
}

void DownloadBridge::downloadMultipleFiles(const QVariantList &urls) {
  if (urls.isEmpty()) {
    console::line(QStringLiteral("No URLs to download"));
    return;
  }
  for (int i = 0; i < urls.size(); ++i) {
    const QString url = urls[i].toString();
    // Empty entries and entries beyond kMaxQueued are skipped without a log line, unlike in
    // downloadFile.
    if (url.isEmpty() || _downloadQueue.size() >= kMaxQueued) continue;
    _downloadQueue.append({url, QStringLiteral("vexal_image_%1").arg(i + 1), _pageUrl()});
  }
  if (_isProcessingQueue) {
    _batchTotal += int(urls.size());
  } else {
    _batchTotal = int(_downloadQueue.size());
    _batchDone = 0;
  }
  console::line(QStringLiteral("Added %1 files to download queue. Total queue: %2")
                    .arg(urls.size())
                    .arg(_batchTotal));
  if (!_isProcessingQueue) _processDownloadQueue();
}

QString DownloadBridge::_statusText() const {
  // With 3 in the batch and 1 done, this reads "Downloading 2/3...". The shown number is the entry
  // in progress, not the finished count.
  if (_batchTotal < 2) return QStringLiteral("Downloading...");
  return QStringLiteral("Downloading %1/%2...").arg(_batchDone + 1).arg(_batchTotal);
}

// Drains the queue one entry at a time. The storage permission is asked once per run, and a
// failure there is only logged, so each download then meets and reports its own error. The
// QPointer is checked after every await because the bridge can be destroyed while suspended, and
// the early returns then touch no member.
QCoro::Task<> DownloadBridge::_processDownloadQueue() {
  if (_isProcessingQueue || _downloadQueue.isEmpty()) co_return;
  QPointer<DownloadBridge> self(this);
  _isProcessingQueue = true;
  if (_screen.shown()) _screen.setNotice(true, _statusText());
  try {
    co_await _screen.requestStoragePermission();
  } catch (const std::exception &e) {
    console::line(QStringLiteral("Storage permission request failed: ") +
                  QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  while (!_downloadQueue.isEmpty()) {
    // Taking the entry before awaiting lets entries appended during a download join this same run.
    const Entry entry = _downloadQueue.takeFirst();
    if (entry.url.isEmpty()) continue;
    if (_screen.shown()) _screen.setNotice(true, _statusText());
    // Whatever one entry meets (a missing platform facility included), the queue goes on.
    std::optional<QString> error;
    try {
      error = co_await _downloadSingleFile(entry.url, entry.origin);
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (!error) {
      ++_batchDone;
      console::line(QStringLiteral("Downloaded %1/%2").arg(_batchDone).arg(_batchTotal));
    } else {
      console::line(QStringLiteral("Error downloading file: ") + *error);
    }
    // A 100 ms pause separates entries. Entries added during it are still picked up by the loop
    // condition.
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (!self) co_return;
  }
  _isProcessingQueue = false;
  // The notice goes even while the screen is away, so it does not come back with it.
  _screen.setNotice(false, QString());
  // Only the files that arrived whole count.
  if (_screen.shown() && _batchDone > 0 && _showDownloadSnackbar)
    _screen.confirm(_batchTotal < 2
                        ? QStringLiteral("Saved to vexal album in Gallery")
                        : QStringLiteral("Downloaded %1 files to vexal album").arg(_batchDone));
  // Both counters are cleared so nothing from this batch shows in the next notice.
  _batchTotal = 0;
  _batchDone = 0;
}

// Turns a blob: URL into a data URL by asking the page, and returns `url` unchanged on any
// failure. _downloadSingleFile then rejects that unchanged URL as an unsupported address. The
// script tries the page's cache through getDataUrlFromBlobUrl first and otherwise fetches the
// blob. Either way it leaves its result in a window property that the loop below polls.
QCoro::Task<QString> DownloadBridge::_resolveBlobUrl(QString url) {
  QPointer<DownloadBridge> self(this);
  web::WebViewHandle *view = _screen.view();
  if (!view) co_return url;
  // The URL goes in through jsonLiteral, so quotes or backslashes in it stay inside the script's
  // string argument.
  const QString script =
      QStringLiteral(
          "(function(u){\n"
          "  function answer(v){ window.__vexalResolvedData = v ? v : 'error'; }\n"
          "  function viaFetch(){ fetch(u).then(function(r){ return r.blob(); })"
          ".then(function(b){ var reader = new FileReader();"
          " reader.onload = function(){ answer(reader.result); };"
          " reader.onerror = function(){ answer('error'); }; reader.readAsDataURL(b); })"
          ".catch(function(){ answer('error'); }); }\n"
          "  window.__vexalResolvedData = null;\n"
          "  if (typeof window.getDataUrlFromBlobUrl === 'function')"
          " window.getDataUrlFromBlobUrl(u, function(d){ if (d) answer(d); else viaFetch(); });\n"
          "  else viaFetch();\n"
          "  return true;\n"
          "})(%1)")
          .arg(QString::fromUtf8(jsonLiteral(url)));
  const web::ScriptResult started = co_await view->evaluate(script);
  if (!self) co_return url;
  if (!started.ok) {
    console::line(QStringLiteral("JS failed to resolve blob URL: ") + started.error);
    co_return url;
  }
  // The loop polls every 100 ms for up to 50 rounds, about 5 s. The view is looked up again each
  // round because it may have gone away or been replaced meanwhile.
  for (int i = 0; i < 50; ++i) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (!self) co_return url;
    web::WebViewHandle *current = _screen.view();
    if (!current) co_return url;
    const web::ScriptResult r = co_await current->evaluate(
        QStringLiteral("window.__vexalResolvedData === undefined ? null :"
                       " window.__vexalResolvedData"));
    if (!self) co_return url;
    const QString value = r.value.toString();
    // A failed evaluation, null (undefined is read as null), an empty string or "null" all mean
    // the page has not answered yet, so polling goes on.
    if (!r.ok || r.value.isNull() || value.isEmpty() || value == u"null") continue;
    if (value == u"error") {
      console::line(QStringLiteral("JS failed to resolve blob URL"));
      co_return url;
    }
    console::line(QStringLiteral("Resolved blob URL to data URL (len: %1)").arg(value.size()));
    // The property is cleared for the next resolution. This evaluation is not awaited.
    current->evaluate(QStringLiteral("window.__vexalResolvedData = null, true"));
    co_return value;
  }
  co_return url;
}

QUrl DownloadBridge::_pageUrl() const {
  // When _screen.view is unset, no origin is recorded, the same as when there is no view.
  web::WebViewHandle *view = _screen.view ? _screen.view() : nullptr;
  return view ? view->url() : QUrl();
}

// Stores one entry and returns std::nullopt on success, or otherwise the reason it failed. The
// bytes go into a PartFile under the storage folder. The final name depends on the type, so it is
// given by finishReplacing only after all bytes are in.
QCoro::Task<std::optional<QString>> DownloadBridge::_downloadSingleFile(QString url, QUrl origin) {
  QPointer<DownloadBridge> self(this);
  if (url.startsWith(u"blob:")) {
    url = co_await _resolveBlobUrl(url);
    if (!self) co_return QStringLiteral("the screen is gone");
  }
  const QString folder = storageFolder();
  if (!QDir().mkpath(folder)) co_return QStringLiteral("Cannot create ") + folder;
  // The bytes go to a part file first; the name, which depends on the type, comes at the end.
  PartFile file;
  if (!file.open(folder, QStringLiteral("vexal_download"))) co_return file.errorString();
  QString mimeType;
  QString extension;
  if (url.startsWith(u"data:")) {
    console::line(QStringLiteral("Processing data URL of length: %1").arg(url.size()));
    QString error;
    // The decoded size is capped at kMaxDownloadBytes whatever limits the fetcher was given.
    const std::optional<DownloadData> d = readDownloadDataUrl(url, kMaxDownloadBytes, &error);
    if (!d) co_return error;
    mimeType = d->mimeType;
    // A data URL has no address, so the extension comes from the mime type alone.
    extension = storedExtension(mimeType, QUrl());
    console::line(QStringLiteral("Successfully parsed data URL. Mime: %1, Bytes: %2")
                      .arg(mimeType)
                      .arg(d->bytes.size()));
    if (!file.write(d->bytes)) co_return file.errorString();
    file.markOrigin(origin);
  } else {
    const QUrl target(url);
    // Only http and https reach the fetcher. A blob: URL that could not be resolved, or a file:
    // URL, stops here.
    if (!target.isValid() || (target.scheme() != u"http" && target.scheme() != u"https"))
      co_return QStringLiteral("Unsupported address");
    console::line(QStringLiteral("Downloading from HTTP URL: ") + console::safeUrl(target));
    const FetchAnswer answer = co_await _fetch->toFile(target, &file);
    if (!self) co_return QStringLiteral("the screen is gone");
    if (!answer.error.isEmpty()) co_return answer.error;
    if (answer.status != 200)
      co_return QStringLiteral("Download failed with status: %1").arg(answer.status);
    // An empty content type counts as application/octet-stream for the image test below. The
    // extension is still derived from the raw header and from answer.url rather than from the
    // requested address.
    mimeType = answer.contentType.isEmpty() ? QStringLiteral("application/octet-stream")
                                            : answer.contentType;
    extension = storedExtension(answer.contentType, answer.url);
    file.markOrigin(answer.url);
  }

  const QString name = generateUniqueFileName(extension);
  if (!file.finishReplacing(folder + u'/' + name)) co_return file.errorString();
  // Only image types go to the picture history and the gallery; other files stay in the folder
  // only. A gallery failure is returned as an error even though the file is already stored under
  // its final name, so that entry does not count as done.
  if (mimeType.startsWith(u"image/")) {
    picture_history::noteFile(HistoryEvent::Kind::savedByWebApp, folder + u'/' + name);
    const GallerySaveResult saved =
        co_await Platform::gallerySaver().saveImage(folder + u'/' + name, QStringLiteral("Vexal"));
    if (!saved.ok()) co_return QStringLiteral("Gallery: ") + saved.error;
  }
  co_return std::nullopt;
}

// The name is built from a prefix, the current epoch milliseconds, six random characters, index +
// 1 and then the extension as given. Two calls in the same millisecond differ only in the random
// part.
QString DownloadBridge::generateUniqueFileName(const QString &extension, int index) {
  return QStringLiteral("vexal_%1_%2_%3%4")
      .arg(QDateTime::currentMSecsSinceEpoch())
      .arg(generateRandomString())
      .arg(index + 1)
      .arg(extension);
}

QString DownloadBridge::generateRandomString() {
  static const QLatin1StringView chars("abcdefghijklmnopqrstuvwxyz0123456789");
  QString s;
  // bounded(36) yields 0 to 35, each a valid index into the 36 symbols. Six places give 36^6 =
  // 2,176,782,336 combinations.
  for (int i = 0; i < 6; ++i) s += QChar(chars[QRandomGenerator::global()->bounded(36)]);
  return s;
}

QString DownloadBridge::storageFolder() {
  // The constructor and the queue each reach this inside a try block, so an exception raised here
  // is caught and does not escape them.
  return Platform::knownFolders().documents() + QStringLiteral("/Vexal");
}

}  // namespace webapp
