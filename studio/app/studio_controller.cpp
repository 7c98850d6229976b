#include "studio/app/studio_controller.h"

#include "studio/config/studio_config.h"
#include "studio/config/studio_diagnostics.h"
#include "deployment.h"
#include "platform/console.h"
#include "platform/json_literal.h"
#include "platform/known_folders.h"
#include "platform/platform.h"
#include "platform/web/browser_page.h"
#include "platform/web/browser_profile.h"
#include "platform/web/download_start.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"
#include "platform/window_manager.h"
#include "studio/app/studio_dialogs.h"
#include "studio/downloads/download_saver.h"
#include "studio/config/studio_hosts.h"
#include "studio/web/studio_page.h"
#include "studio/web/studio_urls.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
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

bool isHttp(const QString &url) {
  return url.startsWith(QStringLiteral("http://")) || url.startsWith(QStringLiteral("https://"));
}

std::optional<QString> urlText(const std::optional<QUrl> &url) {
  if (!url || url->isEmpty()) return std::nullopt;
  return url->toString();
}

QUrl asUrl(const std::optional<QString> &url) { return url ? QUrl(*url) : QUrl(); }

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
      _probe([] { return timings().probeTimeout; }),
      _mainReader(new StudioMessages(StudioMessages::Sender::main, this)),
      _panelReader(new StudioMessages(StudioMessages::Sender::panel, this)),
      _homeUrl(StudioHosts::current().defaultStudioUrl),
      embeddedUrl(std::move(embeddedUrl_)),
      tokenSource(std::move(relayToken)),
      dialogs(new StudioDialogs(
          [this]() -> QWidget * { return hostContext ? hostContext() : nullptr; }, this)),
      downloads(new DownloadSaver([this](const QString &message) { _toast(message); },
                                  [](const QUrl &url) -> QCoro::Task<QList<QNetworkCookie>> {
                                    return web::BrowserProfile::shared().cookiesFor(url);
                                  },
                                  this)),
      diagnostics(new StudioDiagnostics(this)) {
  connect(&_splash, &SplashCycle::stuck, this, &StudioController::_onWatchdog);
  connect(&_probe, &LivenessProbe::rendererLost, this, &StudioController::_onProbeLost);
  _listen(_mainReader, KeySource::main);
  _listen(_panelReader, KeySource::panel);
}

StudioController::~StudioController() = default;

void StudioController::markReadyForTesting(std::optional<StudioScripts> loaded) {
  _scripts = std::move(loaded);
  _ready = true;
  _notify();
}

void StudioController::setStuckCountForTesting(int count) { _splash.stuckCount = count; }

void StudioController::setSplashStatusForTesting(const QString &status) {
  _splash.status = status;
  _notify();
}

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
    _dataDir = _resolveDataDir();
    step = QStringLiteral("browser engine check");
    const bool engine = co_await _checkWebEngine();
    if (!self) co_return;
    if (!engine) {
      _splash.halt(QStringLiteral("VEXAL Studio needs the Qt WebEngine browser engine."));
      _notify();
      co_return;
    }
    step = QStringLiteral("page scripts");
    StudioScripts loaded = co_await StudioScripts::load();
    if (!self) co_return;
    _scripts = std::move(loaded);
    _ready = true;
    _homeUrl = *embeddedUrl;
    _notify();
    _loadMain(homeUrl);
    _probe.start(timings().probeInterval);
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
  _splash.halt(QStringLiteral("VEXAL Studio couldn't start:\n") + error);
  _notify();
}

QCoro::Task<> StudioController::_startStandalone() {
  QPointer<StudioController> self(this);
  showSplash();
  QString error;
  QString step;
  try {
    step = QStringLiteral("data folder");
    _dataDir = _resolveDataDir();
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
    _scripts = std::move(loaded);
    _ready = true;
    _notify();
    showSplash();
    _loadMain(homeUrl);
    _probe.start(timings().probeInterval);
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
  // The browser profile belongs in the same folder. The host sets it before anything touches the
  // profile; when something did first, sign-ins and cookies live elsewhere, and that must show.
  const QString browser = dir + QStringLiteral("/browser");
  if (!web::BrowserProfile::setStoragePath(browser)) {
    const QString line = QStringLiteral("browser profile outside the data folder: ") +
                         QDir::toNativeSeparators(web::BrowserProfile::storagePath()) +
                         QStringLiteral(" instead of ") + QDir::toNativeSeparators(browser);
    _log(line);
    console::line(QStringLiteral("[VEXAL] ") + line);
  }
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
  _splash.open(timings().watchdog);
  _log(QStringLiteral("splash show"));
  _notify();
}

void StudioController::hideSplash() {
  if (!_splash.close()) return;
  _log(QStringLiteral("splash hide"));
  _notify();
}

void StudioController::_onWatchdog() {
  const int count = ++_splash.stuckCount;
  _log(QStringLiteral("splash stuck count=") + QString::number(count));
  if (count == 1) {
    showSplash();
    reloadMain();
  } else if (count == 2) {
    showSplash();
    _loadMain(googleSignInUrl(homeUrl));
  } else {
    _splash.halt(
        QStringLiteral("VEXAL Studio couldn't load.\nCheck your internet connection, then press F5 "
                       "to try again."));
    _notify();
  }
}

// ---------------------------------------------------------------- main page

void StudioController::_loadMain(const QString &url) {
  if (!mainView) {
    _pendingMainUrl = url;
    return;
  }
  _currentMainUrl = url;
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
  _homeUrl = url;
  hidePanel();
  showSplash();
  _loadMain(homeUrl);
}

QStringList StudioController::mainMessageOrigins() {
  return StudioMessages::acceptedOrigins(StudioMessages::Sender::main);
}

void StudioController::onMainCreated(web::WebViewHandle *view) {
  _mainView = view;
  _probe.watch(view);
  _hear(view, _mainReader, KeySource::main);
  if (pendingMainUrl) {
    const QString url = *pendingMainUrl;
    _pendingMainUrl.reset();
    _loadMain(url);
  }
}

void StudioController::onMainLoadStart(const std::optional<QString> &url) {
  if (!url) return;
  _log(QStringLiteral("main start ") + *url);
  _currentMainUrl = url;
  if (isGeminiUrl(url) && !splashVisible) showSplash();
  _notify();
}

void StudioController::onMainLoadStop(const std::optional<QString> &url) {
  if (!url) return;
  _log(QStringLiteral("main done ") + *url);
  _currentMainUrl = url;
  if (isHttp(*url) && !isGeminiUrl(url)) hideSplash();
  _notify();
}

void StudioController::onMainHistory(const std::optional<QString> &url) {
  if (!url || url == currentMainUrl) return;
  _currentMainUrl = url;
  _notify();
}

void StudioController::onMainRendererGone() {
  _log(QStringLiteral("main renderer gone"));
  showSplash();
  reloadMain();
}

void StudioController::_onProbeLost(bool hung) {
  // A renderer that no longer runs scripts would not take a reload either: it is ended first, and
  // its end comes back through the main view as a renderer loss.
  if (hung && mainView && mainView->terminateRenderer()) {
    _log(QStringLiteral("main renderer ended after three failed probes"));
    return;
  }
  onMainRendererGone();
}

void StudioController::dispose() {
  _disposed = true;
  _splash.stopWatchdog();
  _probe.stop();
  disconnect(this, &StudioController::changed, nullptr, nullptr);
}

// ---------------------------------------------------------------- page messages

void StudioController::_hear(web::WebViewHandle *view, StudioMessages *reader, KeySource keys) {
  // The studio's page class hears its `vexal` handler itself (the main frame of its sites only)
  // and reads what it hears into typed signals; a plain page gets the same rules through a
  // handler that feeds the controller's own reader.
  if (auto *page = qobject_cast<StudioPage *>(view->page())) {
    _listen(page->messages(), keys);
    return;
  }
  view->addHandler(QStringLiteral("vexal"), StudioMessages::acceptedOrigins(reader->sender()),
                   reader->handler([view = QPointer<web::WebViewHandle>(view)] {
                     return view ? view->url() : QUrl();
                   }));
}

void StudioController::_listen(StudioMessages *reader, KeySource keys) {
  connect(reader, &StudioMessages::keyPressed, this,
          [this, keys](const QString &name) { handleShortcut(name, keys); });
  if (keys == KeySource::panel) return;  // the panel's page has nothing else to say
  connect(reader, &StudioMessages::pixelRatioReported, this, &StudioController::_onPageDpr);
  connect(reader, &StudioMessages::readyReported, this, &StudioController::_onReady);
  connect(reader, &StudioMessages::signInRequested, this, &StudioController::_onSignIn);
  connect(reader, &StudioMessages::sidebarClicked, this, [this] {
    if (panelVisible) hidePanel();
  });
  connect(reader, &StudioMessages::imagesFound, this, [this](const QVariantList &items) {
    if (collectingImages && _collectedImages) _collectedImages->append(items);
  });
  connect(reader, &StudioMessages::sourceDumped, this, [this](const QString &html) {
    diagnostics->writeText(QStringLiteral("app-source.html"), html);
  });
  connect(reader, &StudioMessages::downloadOffered, this, &StudioController::saveDataUrl);
}

void StudioController::_onMainMessage(const QString &text) {
  _mainReader->receive(text, asUrl(currentMainUrl));
}

void StudioController::_onPageJson(const QString &text) {
  if (text.startsWith(u'{')) _mainReader->receive(text, asUrl(currentMainUrl));
}

void StudioController::_onReady() {
  _log(QStringLiteral("vexal-ready"));
  _splash.stuckCount = 0;
  _signInRedirected = false;
  const int generation = splashGeneration;
  QTimer::singleShot(timings().readyDelay, this, [this, generation] {
    if (generation == splashGeneration && mainOnGemini()) hideSplash();
  });
}

void StudioController::_onSignIn(const QString &requested) {
  if (signInRedirected || StudioConfig::diagSkipSignIn()) return;
  _signInRedirected = true;
  QString url = requested;
  if (!url.startsWith(StudioHosts::current().googleAccountsOrigin + u'/'))
    url = googleSignInUrl(homeUrl);
  _log(QStringLiteral("google sign-in → ") + url);
  _loadMain(url);
}

void StudioController::_onPageDpr(double value) {
  if (!(value > 0)) return;
  const double ratio = std::clamp(value / hostDpr, 0.25, 5.0);
  if (std::abs(ratio - pageScale) > 0.01) {
    _pageScale = ratio;
    _notify();
  }
}

QString StudioController::hostEventScript(const QString &text) {
  return QStringLiteral("window.dispatchEvent(new MessageEvent('vexal-host', {data: ") +
         QString::fromUtf8(jsonLiteral(text)) + QStringLiteral("}));");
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
    _panel.setFocused(source == KeySource::panel);
  // The name comes from a page: only the host's own keys are remembered for the debounce.
  static const QStringList knownKeys{QStringLiteral("esc"), QStringLiteral("f5"),
                                     QStringLiteral("home"), QStringLiteral("f11")};
  if (!knownKeys.contains(name)) return;
  const qint64 now = shortcutClock()();
  const auto last = lastShortcutAt.constFind(name);
  if (last != lastShortcutAt.cend() && now - *last < timings().shortcutDebounce.count()) return;
  _lastShortcutAt.insert(name, now);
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

void StudioController::setPanelFocused(bool focused) { _panel.setFocused(focused); }

// ---------------------------------------------------------------- side panel

bool StudioController::openPanel(const QString &url) {
  if (!_panel.open(url)) return false;
  _log(QStringLiteral("panel open ") + url);
  _notify();
  return true;
}

void StudioController::hidePanel() {
  if (!_panel.hide()) return;
  _log(QStringLiteral("panel hide"));
  _notify();
}

void StudioController::_setPanelAwake(bool awake) { _panel.setAwake(awake); }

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
  _panel.attach(view);
  // Any site may show in the panel; its only message is a shortcut key, which the user could press
  // anyway.
  _hear(view, _panelReader, KeySource::panel);
}

void StudioController::onPanelState(const std::optional<QString> &title) {
  if (title) _panel.title = title;
  _panel.readHistory();
  _notify();
}

void StudioController::onPanelRendererGone() {
  _log(QStringLiteral("panel renderer gone"));
  if (panelView) panelView->reload();
}

QCoro::Task<bool> StudioController::onPanelCreateWindow(web::NewWindowRequest request) {
  const std::optional<QString> url = urlText(request.url);
  switch (StudioPage::routeWindow(StudioPage::Sender::panel, request)) {
    case StudioPage::WindowRoute::signInPopup:
      _showPopup(request);
      break;
    case StudioPage::WindowRoute::panel:
      // The panel navigates itself instead of opening a window.
      sinkWindow(request.windowId);
      _panel.navigate(*url);
      break;
    case StudioPage::WindowRoute::external:
    case StudioPage::WindowRoute::refused:
      sinkWindow(request.windowId);
      break;
  }
  co_return true;
}

// ---------------------------------------------------------------- new windows

QCoro::Task<bool> StudioController::onMainCreateWindow(web::NewWindowRequest request) {
  const std::optional<QString> url = urlText(request.url);
  _log(QStringLiteral("main new window ") + url.value_or(QStringLiteral("null")));
  switch (StudioPage::routeWindow(StudioPage::Sender::main, request)) {
    case StudioPage::WindowRoute::signInPopup:
      _showPopup(request);
      break;
    case StudioPage::WindowRoute::panel:
      sinkWindow(request.windowId);
      openPanel(*url);
      break;
    case StudioPage::WindowRoute::external:
      sinkWindow(request.windowId);
      _openExternal(*url);
      break;
    case StudioPage::WindowRoute::refused:
      sinkWindow(request.windowId);
      break;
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
  _sinkWindows.append(id);
  _notify();
}

void StudioController::releaseSinkWindow(int id) {
  if (_sinkWindows.removeAll(id) > 0) _notify();
}

// ---------------------------------------------------------------- images, phone, dpr, account

QCoro::Task<QVariantList> StudioController::collectPageImages() {
  if (collectingImages) co_return QVariantList{};
  QPointer<StudioController> self(this);
  _collectedImages = QVariantList{};
  _collectingImages = true;
  _notify();
  try {
    co_await _postToPage(QStringLiteral("vexal-collect-images"));
  } catch (const std::exception &) {
    // A page that did not take the event still gets its window.
  }
  if (self) co_await QCoro::sleepFor(timings().collectWindow);
  if (!self) co_return QVariantList{};
  const QVariantList result = collectedImages.value_or(QVariantList{});
  _collectedImages.reset();
  _collectingImages = false;
  _notify();
  co_return result;
}

void StudioController::setPreparingSendToPhone(bool preparing) {
  if (preparingSendToPhone == preparing) return;
  _preparingSendToPhone = preparing;
  _notify();
}

QCoro::Task<std::optional<QString>> StudioController::relayToken() {
  if (!tokenSource) co_return std::nullopt;
  co_return co_await tokenSource();
}

void StudioController::setHostDpr(double ratio) {
  if (!(ratio > 0) || ratio == hostDpr) return;
  _hostDpr = ratio;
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
  _accountMenuOpen = open;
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
  _signInRedirected = false;
  _splash.stuckCount = 0;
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
