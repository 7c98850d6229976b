#include "platform/web/browser_profile.h"

#include "platform/file_names.h"
#include "platform/web/browser_page.h"
#include "platform/web/stored_cookies.h"
#include "platform/web/view_composition.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <chrono>

#include <qcoro/qcorotimer.h>

namespace web {
namespace {

QString &configuredStoragePath() {
  static QString path;
  return path;
}

BrowserProfile *&instance() {
  static BrowserProfile *profile = nullptr;
  return profile;
}

QString cookieKey(const QNetworkCookie &c) {
  return QString::fromUtf8(c.name()) + u'\n' + c.domain().toLower() + u'\n' + c.path();
}

bool domainMatches(const QString &host, const QString &cookieDomain) {
  QString domain = cookieDomain.toLower();
  if (domain.isEmpty()) return false;
  if (domain.startsWith(u'.')) {
    domain = domain.mid(1);
    return host == domain || host.endsWith(u'.' + domain);
  }
  return host == domain;
}

bool pathMatches(const QString &requestPath, const QString &cookiePath) {
  if (cookiePath.isEmpty() || cookiePath == u"/") return true;
  if (requestPath == cookiePath) return true;
  if (!requestPath.startsWith(cookiePath)) return false;
  return cookiePath.endsWith(u'/') || requestPath.at(cookiePath.size()) == u'/';
}

}  // namespace

bool BrowserProfile::setStoragePath(const QString &path) {
  const QString wanted = QDir::cleanPath(path);
  // The folder is taken once: the profile reads it when it is made, and a second folder would
  // split cookies and sign-ins between two places.
  const QString current =
      instance() ? instance()->_profile->persistentStoragePath() : configuredStoragePath();
  if (!current.isEmpty()) {
    if (isSameFile(current, wanted)) return true;
    qWarning("web: the browser profile keeps its folder %s; %s was refused",
             qPrintable(QDir::toNativeSeparators(current)),
             qPrintable(QDir::toNativeSeparators(wanted)));
    return false;
  }
  configuredStoragePath() = wanted;
  return true;
}

QString BrowserProfile::storagePath() {
  if (instance()) return instance()->_profile->persistentStoragePath();
  return configuredStoragePath();
}

// The folder the profile takes when it is made.
QString BrowserProfile::folderToTake() {
  const QString path = configuredStoragePath();
  if (!path.isEmpty()) return path;
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
         QStringLiteral("/browser");
}

BrowserProfile &BrowserProfile::shared() {
  if (!instance()) instance() = new BrowserProfile();
  return *instance();
}

BrowserProfile::BrowserProfile() : QObject(QCoreApplication::instance()) {
  // The engine starts with the first profile and reads how its views are composed then.
  settleViewComposition();
  // A named profile keeps cookies and storage on disk; parented to the application so that it
  // outlives every page (pages are torn down with their windows first).
  _profile = new QWebEngineProfile(QStringLiteral("studio"), this);
  const QString path = folderToTake();
  if (!makePrivateFolder(path, ExistingFolder::keep))
    qWarning("web: cannot create the browser profile folder %s", qPrintable(path));
  _profile->setPersistentStoragePath(path);
  if (!isSameFile(_profile->persistentStoragePath(), path))
    qWarning("web: the engine keeps the browser profile in %s instead of %s",
             qPrintable(_profile->persistentStoragePath()), qPrintable(path));
  _profile->setCachePath(path + QStringLiteral("/cache"));
  _profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  _profile->setHttpUserAgent(plainUserAgent(_profile->httpUserAgent()));

  // The engine answers no cookie question directly; the host mirrors the store from its change
  // notifications, primed by one full load.
  QWebEngineCookieStore *store = _profile->cookieStore();
  connect(store, &QWebEngineCookieStore::cookieAdded, this, &BrowserProfile::onCookieAdded);
  connect(store, &QWebEngineCookieStore::cookieRemoved, this, &BrowserProfile::onCookieRemoved);
  store->loadAllCookies();

  connect(_profile, &QWebEngineProfile::downloadRequested, this,
          &BrowserProfile::onDownloadRequested);
}

QWebEngineProfile *BrowserProfile::createPrivateProfile(QObject *parent) {
  settleViewComposition();
  auto *profile = new QWebEngineProfile(parent);
  profile->setHttpUserAgent(plainUserAgent(profile->httpUserAgent()));
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                   [](QWebEngineDownloadRequest *download) {
                     if (auto *page = qobject_cast<BrowserPage *>(download->page()))
                       page->takeDownload(download);
                   });
  return profile;
}

void BrowserProfile::onCookieAdded(const QNetworkCookie &cookie) {
  _cookies.insert(cookieKey(cookie), cookie);
  _removed.remove(cookieKey(cookie));
}

void BrowserProfile::onCookieRemoved(const QNetworkCookie &cookie) {
  _cookies.remove(cookieKey(cookie));
  _removed.insert(cookieKey(cookie));
}

void BrowserProfile::onDownloadRequested(QWebEngineDownloadRequest *download) {
  if (auto *page = qobject_cast<BrowserPage *>(download->page())) page->takeDownload(download);
}

QCoro::Task<> BrowserProfile::wake() {
  if (!_awake) {
    _awake = std::make_shared<Delivery<bool>>();
    auto *page = new QWebEnginePage(_profile, this);
    std::shared_ptr<Delivery<bool>> awake = _awake;
    connect(page, &QWebEnginePage::loadFinished, this, [this, page, awake](bool) {
      page->deleteLater();
      // Asked again now that the store is up: the first full load, made at start, found it
      // asleep. The marker cookie is set after it; the store answers in order, so once the
      // marker's notice is here, every cookie the store held has been reported.
      QWebEngineCookieStore *store = _profile->cookieStore();
      store->loadAllCookies();
      QNetworkCookie marker(QByteArrayLiteral("vexal-store-awake"), QByteArrayLiteral("1"));
      marker.setPath(QStringLiteral("/"));
      const QUrl markerOrigin(QStringLiteral("http://store-awake.invalid"));
      auto *watch = new QObject(this);
      connect(store, &QWebEngineCookieStore::cookieAdded, watch,
              [store, marker, markerOrigin, watch, awake](const QNetworkCookie &cookie) {
                if (cookie.name() != marker.name()) return;
                watch->deleteLater();
                store->deleteCookie(marker, markerOrigin);
                awake->deliver(true);
              });
      store->setCookie(marker, markerOrigin);
    });
    page->load(QUrl(QStringLiteral("about:blank")));
  }
  co_await Delivery<bool>::await(_awake, std::chrono::seconds(10));
}

namespace {

// The cookies of `cookies` a browser would send to `url`: domain, path, secure and expiry rules
// applied, longer paths first.
QList<QNetworkCookie> sentTo(const QUrl &url, const QList<QNetworkCookie> &cookies) {
  QList<QNetworkCookie> result;
  const QString host = url.host().toLower();
  if (host.isEmpty()) return result;
  const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
  const bool secureRequest = url.scheme() == u"https" || url.scheme() == u"wss";
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const QNetworkCookie &cookie : cookies) {
    if (!domainMatches(host, cookie.domain().isEmpty() ? host : cookie.domain())) continue;
    if (!pathMatches(path, cookie.path())) continue;
    if (cookie.isSecure() && !secureRequest) continue;
    if (!cookie.isSessionCookie() && cookie.expirationDate().toUTC() <= now) continue;
    result.append(cookie);
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const auto &a, const auto &b) { return a.path().size() > b.path().size(); });
  return result;
}

}  // namespace

QCoro::Task<QList<QNetworkCookie>> BrowserProfile::cookiesFor(QUrl url) {
  co_await wake();
  // Change notifications are queued to this thread; one turn of the loop delivers those pending.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!_fileRead && !_profile->isOffTheRecord()) {
    // The engine does not report what an earlier run left in its file: those cookies are read
    // once, and kept unless the engine has removed them since.
    _fileRead = true;
    const QString file = storagePath() + QStringLiteral("/Cookies");
    const std::optional<QList<QNetworkCookie>> stored = co_await readStoredCookies(file);
    for (const QNetworkCookie &cookie : stored.value_or(QList<QNetworkCookie>{})) {
      const QString key = cookieKey(cookie);
      if (!_cookies.contains(key) && !_removed.contains(key)) _cookies.insert(key, cookie);
    }
  }
  co_return sentTo(url, _cookies.values());
}

QCoro::Task<QList<QNetworkCookie>> BrowserProfile::savedCookiesFor(QUrl url) {
  // Even making the profile starts the engine's browser side: the file is read while neither the
  // profile nor any page exists, or while none of its pages has run.
  const BrowserProfile *made = instance();
  if (!made || (!made->_pageCreated && !made->_awake)) {
    // A named argument: GCC 12 loses temporaries made inside a co_await expression.
    const QString file = (made ? storagePath() : folderToTake()) + QStringLiteral("/Cookies");
    const std::optional<QList<QNetworkCookie>> stored = co_await readStoredCookies(file);
    if (stored) co_return sentTo(url, *stored);
  }
  co_return co_await shared().cookiesFor(std::move(url));
}

QString BrowserProfile::plainUserAgent(const QString &engineUserAgent) {
  static const QRegularExpression engineToken(QStringLiteral("\\s*QtWebEngine/\\S+"));
  QString ua = engineUserAgent;
  ua.remove(engineToken);
  return ua.simplified();
}

std::optional<QString> BrowserProfile::engineVersion() {
  // The engine library is linked, but pages render only in its helper process; without it the
  // engine is as good as missing.
  QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
  if (helper.isEmpty()) {
    const QStringList candidates = {
        QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
            QStringLiteral("/QtWebEngineProcess"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/QtWebEngineProcess"),
        QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
            QStringLiteral("/QtWebEngineProcess.exe"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/QtWebEngineProcess.exe")};
    for (const QString &c : candidates)
      if (QFileInfo(c).isExecutable()) helper = c;
  }
  if (helper.isEmpty() || !QFileInfo(helper).isExecutable()) return std::nullopt;
  return QStringLiteral("%1 (Chromium %2)")
      .arg(QString::fromLatin1(qWebEngineVersion()),
           QString::fromLatin1(qWebEngineChromiumVersion()));
}

}  // namespace web
