#include "studio/app/studio_controller.h"

#include "app/studio_config.h"
#include "app/studio_diagnostics.h"
#include "deployment.h"
#include "platform/console.h"
#include "platform/known_folders.h"
#include "platform/platform.h"
#include "platform/web/browser_page.h"
#include "platform/web/browser_profile.h"
#include "platform/web/download_start.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"
#include "platform/window_manager.h"
#include "studio/app/studio_dialogs.h"
#include "studio/app/studio_hosts.h"
#include "studio/app/studio_urls.h"
#include "studio/util/download_saver.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <exception>

#include <qcoro/qcorotimer.h>

namespace {

std::function<qint64()> &shortcutClock() {
  static std::function<qint64()> c = [] {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer.elapsed();
  };
  return c;
}

std::function<void(int)> &quitter() {
  static std::function<void(int)> q = [](int code) { QCoreApplication::exit(code); };
  return q;
}

std::function<void(const QUrl &)> &externalOpener() {
  static std::function<void(const QUrl &)> o = [](const QUrl &url) {
    QDesktopServices::openUrl(url);
  };
  return o;
}

QString jsonStringLiteral(const QString &text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

bool isHttp(const QString &url) {
  return url.startsWith(QStringLiteral("http://")) || url.startsWith(QStringLiteral("https://"));
}

std::optional<QString> urlText(const std::optional<QUrl> &url) {
  if (!url || url->isEmpty()) return std::nullopt;
  return url->toString();
}

}  // namespace

StudioController::Timings &StudioController::timings() {
  static Timings t;
  return t;
}

void StudioController::setClockForTesting(std::function<qint64()> c) {
  shortcutClock() = std::move(c);
}
void StudioController::setQuitForTesting(std::function<void(int)> q) { quitter() = std::move(q); }
void StudioController::setExternalOpenerForTesting(std::function<void(const QUrl &)> o) {
  externalOpener() = std::move(o);
}

StudioController::StudioController(std::optional<QString> embeddedUrl_, TokenSource relayToken,
                                   QObject *parent)
    : QObject(parent),
      embeddedUrl(std::move(embeddedUrl_)),
      tokenSource(std::move(relayToken)),
      homeUrl(QString(deployment::defaultStudioUrl)) {
  diagnostics = new StudioDiagnostics(this);
  dialogs = new StudioDialogs(
      [this]() -> QWidget * { return hostContext ? hostContext() : nullptr; }, this);
  downloads = new DownloadSaver([this](const QString &message) { _toast(message); },
                                [](const QUrl &url) -> QCoro::Task<QList<QNetworkCookie>> {
                                  return web::BrowserProfile::shared().cookiesFor(url);
                                },
                                this);
  _watchdog.setSingleShot(true);
  connect(&_watchdog, &QTimer::timeout, this, [this] { _onWatchdog(_watchdogGeneration); });
  connect(&_probe, &QTimer::timeout, this, [this] { _probeTick(); });
}

StudioController::~StudioController() = default;

bool StudioController::mainOnGemini() const { return isGeminiUrl(currentMainUrl); }

void StudioController::_log(const QString &line) { diagnostics->log(line); }

void StudioController::_toast(const QString &) {
  // Downloads in the studio show no notice.
}

void StudioController::_quit(int code) { quitter()(code); }

void StudioController::_openExternal(const QString &url) { externalOpener()(QUrl(url)); }

void StudioController::_notify() {
  if (!disposed) emit changed();
}

// ---------------------------------------------------------------- start

QCoro::Task<> StudioController::start() {
  if (embeddedUrl)
    co_await _startEmbedded();
  else
    co_await _startStandalone();
}

QCoro::Task<> StudioController::_startEmbedded() {
  QPointer<StudioController> self(this);
  showSplash();
  QString error;
  QString step;
  try {
    step = QStringLiteral("data folder");
    dataDir = _resolveDataDir();
    step = QStringLiteral("browser engine check");
    const bool engine = co_await _checkWebEngine();
    if (!self) co_return;
    if (!engine) {
      _watchdog.stop();
      splashVisible = true;
      splashStatus = QStringLiteral("VEXAL Studio needs the Qt WebEngine browser engine.");
      _notify();
      co_return;
    }
    step = QStringLiteral("page scripts");
    StudioScripts loaded = co_await StudioScripts::load();
    if (!self) co_return;
    scripts = std::move(loaded);
    ready = true;
    homeUrl = *embeddedUrl;
    _notify();
    _loadMain(homeUrl);
    _startLivenessProbe();
    diagnostics->scheduleSnapshot(
        [this] { return mainView.data(); },
        [this]() -> QCoro::Task<> { return _postToPage(QStringLiteral("vexal-dump-source")); });
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self || error.isEmpty()) co_return;
  // C++ carries no stack trace; the failing step stands in for it.
  console::line(QStringLiteral("[VEXAL] studio surface failed: ") + error +
                QStringLiteral("\n  during: ") + step);
  _watchdog.stop();
  splashStatus = QStringLiteral("VEXAL Studio couldn't start:\n") + error;
  _notify();
}

QCoro::Task<> StudioController::_startStandalone() {
  QPointer<StudioController> self(this);
  showSplash();
  QString error;
  QString step;
  try {
    step = QStringLiteral("data folder");
    dataDir = _resolveDataDir();
    _log(QStringLiteral("start dataDir=") + dataDir);
    step = QStringLiteral("browser engine check");
    const bool engine = co_await _checkWebEngine();
    if (!self) co_return;
    if (!engine) {
      _quit(0);
      co_return;
    }
    step = QStringLiteral("page scripts");
    StudioScripts loaded = co_await StudioScripts::load();
    if (!self) co_return;
    scripts = std::move(loaded);
    ready = true;
    _notify();
    showSplash();
    _loadMain(homeUrl);
    _startLivenessProbe();
    diagnostics->scheduleSnapshot(
        [this] { return mainView.data(); },
        [this]() -> QCoro::Task<> { return _postToPage(QStringLiteral("vexal-dump-source")); });
    diagnostics->runPinterestStress([this](const QUrl &url) { openPanel(url.toString()); },
                                    [this] { return panelView.data(); });
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self || error.isEmpty()) co_return;
  console::line(QStringLiteral("[VEXAL] startup failed: ") + error +
                QStringLiteral("\n  during: ") + step);
  hideSplash();
  co_await dialogs->alert(QStringLiteral("VEXAL Studio couldn't start:\n\n") + error);
  _quit(1);
}

QString StudioController::_resolveDataDir() {
  QString dir = StudioConfig::env(QStringLiteral("VEXAL_DATA_DIR")).value_or(QString());
  if (dir.isEmpty()) {
    // %LOCALAPPDATA%\VexalStudio on Windows, the per-user data folder elsewhere.
    QString local;
    try {
      local = Platform::knownFolders().localAppData();
    } catch (const FacilityMissing &) {
      local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    dir = local + QStringLiteral("/VexalStudio");
  }
  dir = QDir::cleanPath(dir);
  if (!QDir().mkpath(dir))
    throw std::runtime_error(("cannot create the data folder " + dir).toStdString());
  // The browser profile lives in the same folder (it takes the path only before its first use).
  web::BrowserProfile::setStoragePath(dir + QStringLiteral("/browser"));
  return dir;
}

QCoro::Task<bool> StudioController::_checkWebEngine() {
  QPointer<StudioController> self(this);
  if (web::BrowserProfile::engineVersion()) co_return true;
  hideSplash();
  const bool open = co_await dialogs->confirm(
      QStringLiteral("VEXAL Studio needs the Qt WebEngine browser engine, which isn't installed on "
                     "this PC.\n\nOpen the download page now?"),
      {QStringLiteral("VEXAL Studio"), QStringLiteral("Yes"), QStringLiteral("No")});
  if (!self) co_return false;
  if (open) _openExternal(QString(deployment::browserRuntimeDownloadUrl));
  co_return false;
}

// ---------------------------------------------------------------- splash and watchdog

void StudioController::showSplash() {
  splashStatus.reset();
  splashVisible = true;
  ++splashGeneration;
  _watchdogGeneration = splashGeneration;
  _watchdog.start(timings().watchdog);
  _log(QStringLiteral("splash show"));
  _notify();
}

void StudioController::hideSplash() {
  _watchdog.stop();
  if (!splashVisible) return;
  splashVisible = false;
  _log(QStringLiteral("splash hide"));
  _notify();
}

void StudioController::_onWatchdog(int generation) {
  if (generation != splashGeneration || !splashVisible) return;
  ++stuckCount;
  _log(QStringLiteral("splash stuck count=%1").arg(stuckCount));
  if (stuckCount == 1) {
    showSplash();
    reloadMain();
  } else if (stuckCount == 2) {
    showSplash();
    _loadMain(googleSignInUrl(homeUrl));
  } else {
    splashStatus = QStringLiteral(
        "VEXAL Studio couldn't load.\nCheck your internet connection, then press F5 to try again.");
    _notify();
  }
}

// ---------------------------------------------------------------- main page

void StudioController::_loadMain(const QString &url) {
  if (!mainView) {
    pendingMainUrl = url;
    return;
  }
  currentMainUrl = url;
  if (const auto failure = mainView->loadUrl(QUrl(url)))
    _log(QStringLiteral("loadUrl failed: ") + *failure);
}

void StudioController::reloadMain() {
  if (mainView && currentMainUrl && !currentMainUrl->isEmpty() &&
      !currentMainUrl->startsWith(QStringLiteral("about:"))) {
    if (!mainView->reload()) _loadMain(homeUrl);
    return;
  }
  _loadMain(homeUrl);
}

void StudioController::openEmbeddedUrl(const QString &url) {
  if (!embeddedUrl) return;
  if (url == homeUrl || !ready) return;
  homeUrl = url;
  hidePanel();
  showSplash();
  _loadMain(homeUrl);
}

QStringList StudioController::mainMessageOrigins() {
  const StudioHosts &h = StudioHosts::current();
  return {h.geminiOrigin, h.googleAccountsOrigin, h.googleMyAccountOrigin, h.youtubeAccountsOrigin};
}

void StudioController::onMainCreated(web::WebViewHandle *view) {
  mainView = view;
  _watchRenderer(view);
  // Only the main frame of the studio's own sites may talk to the host; the message rules below
  // add the page's state on top.
  view->addHandler(QStringLiteral("vexal"), mainMessageOrigins(),
                   [self = QPointer<StudioController>(this)](const QVariantList &args) {
                     if (self && !args.isEmpty() && args.first().typeId() == QMetaType::QString)
                       self->_onMainMessage(args.first().toString());
                     return QVariant();
                   });
  if (pendingMainUrl) {
    const QString url = *pendingMainUrl;
    pendingMainUrl.reset();
    _loadMain(url);
  }
}

void StudioController::onMainLoadStart(const std::optional<QString> &url) {
  if (!url) return;
  _log(QStringLiteral("main start ") + *url);
  currentMainUrl = url;
  if (isGeminiUrl(url) && !splashVisible) showSplash();
  _notify();
}

void StudioController::onMainLoadStop(const std::optional<QString> &url) {
  if (!url) return;
  _log(QStringLiteral("main done ") + *url);
  currentMainUrl = url;
  if (isHttp(*url) && !isGeminiUrl(url)) hideSplash();
  _notify();
}

void StudioController::onMainHistory(const std::optional<QString> &url) {
  if (!url || url == currentMainUrl) return;
  currentMainUrl = url;
  _notify();
}

void StudioController::onMainRendererGone() {
  _log(QStringLiteral("main renderer gone"));
  showSplash();
  reloadMain();
}

void StudioController::_watchRenderer(web::WebViewHandle *view) {
  // The engine reports script dialogs itself; renderer loss reaches onMainRendererGone through the
  // main view, once.
  connect(view, &web::WebViewHandle::scriptDialogOpening, this, [this] { pageDialogOpen = true; });
  connect(view, &web::WebViewHandle::scriptDialogClosed, this, [this] {
    pageDialogOpen = false;
    probeFailures = 0;
  });
}

void StudioController::_startLivenessProbe() {
  _probe.stop();
  _probe.start(timings().probeInterval);
}

QCoro::Task<> StudioController::_probeTick() {
  if (!mainView || pageDialogOpen) co_return;
  QPointer<StudioController> self(this);
  const web::ScriptResult result =
      co_await mainView->evaluate(QStringLiteral("1"), timings().probeTimeout);
  if (!self) co_return;
  if (result.ok) {
    probeFailures = 0;
    co_return;
  }
  if (pageDialogOpen) co_return;
  if (++probeFailures >= 3) {
    probeFailures = 0;
    onMainRendererGone();
  }
}

void StudioController::dispose() {
  disposed = true;
  _watchdog.stop();
  _probe.stop();
  disconnect(this, &StudioController::changed, nullptr, nullptr);
}

// ---------------------------------------------------------------- page messages

void StudioController::_onMainMessage(const QString &text) {
  if (text.startsWith(QStringLiteral("vexal-key:"))) {
    handleShortcut(text.mid(10), KeySource::main);
    return;
  }
  if (text.startsWith(QStringLiteral("vexal-dpr:"))) {
    bool ok = false;
    const double value = text.mid(10).toDouble(&ok);
    if (ok) _onPageDpr(value);
    return;
  }
  if (!mainOnGemini()) return;
  if (text == u"vexal-ready") {
    _log(QStringLiteral("vexal-ready"));
    stuckCount = 0;
    signInRedirected = false;
    const int generation = splashGeneration;
    QTimer::singleShot(timings().readyDelay, this, [this, generation] {
      if (generation == splashGeneration && mainOnGemini()) hideSplash();
    });
    return;
  }
  if (text.startsWith(QStringLiteral("vexal-signin:"))) {
    if (signInRedirected || StudioConfig::diagSkipSignIn()) return;
    signInRedirected = true;
    QString url = text.mid(13);
    if (!url.startsWith(StudioHosts::current().googleAccountsOrigin + u'/'))
      url = googleSignInUrl(homeUrl);
    _log(QStringLiteral("google sign-in → ") + url);
    _loadMain(url);
    return;
  }
  if (text == u"vexal-sidebar-click") {
    if (panelVisible) hidePanel();
    return;
  }
  if (text.startsWith(u'{')) _onPageJson(text);
}

void StudioController::_onPageJson(const QString &text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
  const QJsonObject message = doc.object();
  const QString type = message.value(QStringLiteral("type")).toString();
  if (type == u"vexal-images") {
    const QJsonValue items = message.value(QStringLiteral("items"));
    if (!collectingImages || !collectedImages || !items.isArray()) return;
    for (const QJsonValue &item : items.toArray()) collectedImages->append(item.toVariant());
  } else if (type == u"vexal-source") {
    const QJsonValue html = message.value(QStringLiteral("html"));
    if (html.isString()) diagnostics->writeText(QStringLiteral("app-source.html"), html.toString());
  } else if (type == u"vexal-download") {
    const QJsonValue data = message.value(QStringLiteral("data"));
    if (!data.isString() || !data.toString().startsWith(QStringLiteral("data:"))) return;
    const QJsonValue name = message.value(QStringLiteral("name"));
    saveDataUrl(data.toString(), name.isString() ? name.toString() : QStringLiteral("download"));
  }
}

void StudioController::_onPageDpr(double value) {
  if (!(value > 0)) return;
  const double ratio = std::clamp(value / hostDpr, 0.25, 5.0);
  if (std::abs(ratio - pageScale) > 0.01) {
    pageScale = ratio;
    _notify();
  }
}

QString StudioController::hostEventScript(const QString &text) {
  return QStringLiteral("window.dispatchEvent(new MessageEvent('vexal-host', {data: ") +
         jsonStringLiteral(text) + QStringLiteral("}));");
}

QCoro::Task<> StudioController::_postToPage(QString text) {
  if (!mainView) co_return;
  QPointer<web::WebViewHandle> view = mainView;
  const web::ScriptResult result = co_await view->evaluate(hostEventScript(text));
  if (!result.ok) throw std::runtime_error(result.error.toStdString());
}

// ---------------------------------------------------------------- shortcuts

void StudioController::handleShortcut(const QString &name, KeySource source) {
  if (source == KeySource::main || source == KeySource::panel)
    panelFocused = source == KeySource::panel && panelVisible;
  // The name comes from a page: only the host's own keys are remembered for the debounce.
  static const QStringList knownKeys{QStringLiteral("esc"), QStringLiteral("f5"),
                                     QStringLiteral("home"), QStringLiteral("f11")};
  if (!knownKeys.contains(name)) return;
  const qint64 now = shortcutClock()();
  const auto last = lastShortcutAt.constFind(name);
  if (last != lastShortcutAt.cend() && now - *last < timings().shortcutDebounce.count()) return;
  lastShortcutAt.insert(name, now);
  const bool panelHadFocus = panelFocused;
  QTimer::singleShot(0, this, [this, name, panelHadFocus] { _runShortcut(name, panelHadFocus); });
}

void StudioController::_runShortcut(const QString &name, bool panelHadFocus) {
  if (!active && name != u"f11") return;
  if (name == u"esc") {
    if (panelVisible) hidePanel();
  } else if (name == u"f5") {
    if (panelVisible && panelHadFocus) {
      panelReload();
    } else {
      showSplash();
      reloadMain();
    }
  } else if (name == u"home") {
    goHome();
  } else if (name == u"f11") {
    toggleFullScreen();
  }
}

QCoro::Task<> StudioController::toggleFullScreen() {
  try {
    WindowManager &windows = Platform::windowManager();
    windows.setFullScreen(!windows.isFullScreen());
  } catch (const std::exception &) {
  }
  co_return;
}

void StudioController::goHome() {
  hidePanel();
  showSplash();
  _loadMain(homeUrl);
}

void StudioController::setPanelFocused(bool focused) { panelFocused = focused && panelVisible; }

// ---------------------------------------------------------------- side panel

bool StudioController::openPanel(const QString &url) {
  if (!isHttp(url)) return false;
  if (!panelMounted) {
    panelInitialUrl = url;
    panelMounted = true;
  } else if (!panelView) {
    pendingPanelUrl = url;
  } else {
    const QString current = panelView->url().toString();
    if (current.isEmpty() || siteOf(current) != siteOf(url)) panelView->loadUrl(QUrl(url));
    _setPanelAwake(true);
  }
  panelVisible = true;
  _log(QStringLiteral("panel open ") + url);
  _notify();
  return true;
}

void StudioController::hidePanel() {
  if (!panelVisible) return;
  panelVisible = false;
  panelFocused = false;
  _setPanelAwake(false);
  _log(QStringLiteral("panel hide"));
  _notify();
}

void StudioController::_setPanelAwake(bool awake) {
  if (!panelView) return;
  QPointer<web::WebViewHandle> view = panelView;
  // After the shell has shown or hidden the panel: the engine freezes hidden pages only.
  QTimer::singleShot(0, this, [view, awake] {
    if (!view) return;
    if (awake)
      view->resume();
    else
      view->pause();
  });
}

void StudioController::panelBack() {
  if (panelView) panelView->goBack();
}
void StudioController::panelForward() {
  if (panelView) panelView->goForward();
}
void StudioController::panelReload() {
  if (panelView) panelView->reload();
}

void StudioController::onPanelCreated(web::WebViewHandle *view) {
  panelView = view;
  const std::optional<QString> pending = pendingPanelUrl;
  pendingPanelUrl.reset();
  if (pending && pending != panelInitialUrl) view->loadUrl(QUrl(*pending));
  // Any site may show in the panel; its only message is a shortcut key, which the user could press
  // anyway.
  view->addHandler(QStringLiteral("vexal"), {QStringLiteral("*")},
                   [self = QPointer<StudioController>(this)](const QVariantList &args) {
                     if (!self || args.isEmpty() || args.first().typeId() != QMetaType::QString)
                       return QVariant();
                     const QString text = args.first().toString();
                     if (text.startsWith(QStringLiteral("vexal-key:")))
                       self->handleShortcut(text.mid(10), KeySource::panel);
                     return QVariant();
                   });
}

void StudioController::onPanelState(const std::optional<QString> &title) {
  if (title) panelTitle = title;
  if (!panelView) {
    _notify();
    return;
  }
  panelCanGoBack = panelView->canGoBack();
  _notify();
}

void StudioController::onPanelRendererGone() {
  _log(QStringLiteral("panel renderer gone"));
  if (panelView) panelView->reload();
}

QCoro::Task<bool> StudioController::onPanelCreateWindow(web::NewWindowRequest request) {
  const std::optional<QString> url = urlText(request.url);
  if (isAuthPopupUrl(url)) {
    _showPopup(request);
  } else {
    sinkWindow(request.windowId);
    if (panelView) panelView->loadUrl(QUrl(*url));
  }
  co_return true;
}

// ---------------------------------------------------------------- new windows

QCoro::Task<bool> StudioController::onMainCreateWindow(web::NewWindowRequest request) {
  const std::optional<QString> url = urlText(request.url);
  _log(QStringLiteral("main new window ") + url.value_or(QStringLiteral("null")));
  if (isAuthPopupUrl(url)) {
    _showPopup(request);
  } else {
    sinkWindow(request.windowId);
    if (!openPanel(*url)) _openExternal(*url);
  }
  co_return true;
}

void StudioController::_showPopup(const web::NewWindowRequest &request) {
  if (onPopup) {
    onPopup(PopupRequest{request});
    return;
  }
  // Dropped: nobody will attach to the adopted window.
  web::WindowRegistry::instance().release(request.windowId);
}

void StudioController::sinkWindow(int id) {
  sinkWindows.append(id);
  _notify();
}

void StudioController::releaseSinkWindow(int id) {
  if (sinkWindows.removeAll(id) > 0) _notify();
}

// ---------------------------------------------------------------- images, phone, dpr, account

QCoro::Task<QVariantList> StudioController::collectPageImages() {
  if (collectingImages) co_return QVariantList{};
  QPointer<StudioController> self(this);
  collectedImages = QVariantList{};
  collectingImages = true;
  _notify();
  try {
    co_await _postToPage(QStringLiteral("vexal-collect-images"));
  } catch (const std::exception &) {
    // A page that did not take the event still gets its window.
  }
  if (self) co_await QCoro::sleepFor(timings().collectWindow);
  if (!self) co_return QVariantList{};
  const QVariantList result = collectedImages.value_or(QVariantList{});
  collectedImages.reset();
  collectingImages = false;
  _notify();
  co_return result;
}

void StudioController::setPreparingSendToPhone(bool preparing) {
  if (preparingSendToPhone == preparing) return;
  preparingSendToPhone = preparing;
  _notify();
}

QCoro::Task<std::optional<QString>> StudioController::relayToken() {
  if (!tokenSource) co_return std::nullopt;
  co_return co_await tokenSource();
}

void StudioController::setHostDpr(double ratio) {
  if (!(ratio > 0) || ratio == hostDpr) return;
  hostDpr = ratio;
  if (!mainView) return;
  [](QPointer<StudioController> self, QPointer<web::WebViewHandle> view) -> QCoro::Task<> {
    const web::ScriptResult r = co_await view->evaluate(QStringLiteral("window.devicePixelRatio"));
    if (!self || !r.ok) co_return;
    const int type = r.value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong)
      self->_onPageDpr(r.value.toDouble());
  }(QPointer<StudioController>(this), mainView);
}

void StudioController::setAccountMenuOpen(bool open) {
  if (accountMenuOpen == open) return;
  accountMenuOpen = open;
  _notify();
}

QCoro::Task<> StudioController::switchGoogleAccount() {
  QPointer<StudioController> self(this);
  setAccountMenuOpen(false);
  StudioDialogs::ConfirmOptions options;
  options.title = QStringLiteral("Switch Google account");
  const bool confirmed = co_await dialogs->confirm(
      QStringLiteral("Sign out of the current Google account and sign in with another one?"),
      options);
  if (!self || !confirmed) co_return;
  signInRedirected = false;
  stuckCount = 0;
  hidePanel();
  showSplash();
  _loadMain(googleSignOutUrl(homeUrl));
}

// ---------------------------------------------------------------- downloads

void StudioController::saveDataUrl(const QString &dataUrl, const QString &name) {
  // The file is marked as coming from the page that handed it over.
  downloads->fromDataUrl(dataUrl, name, currentMainUrl ? QUrl(*currentMainUrl) : QUrl());
}

void StudioController::saveDownload(const web::DownloadStart &download) {
  downloads->fromRequest(DownloadSaver::Request{download.url, download.suggestedFileName});
}
