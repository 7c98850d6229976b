/*
 * Runs the studio's life. start prepares the data folder and picture keeper, checks the browser
 * engine, loads the page scripts and then loads the home URL; the URL waits as pending until
 * onMainCreated hands over the main view. Each time the splash cycle's watchdog runs out, the
 * response steps up: a reload, then a Google sign-in load, then a halted message. The page's ready
 * message resets that count and hides the splash after a delay. Keys from the main and panel
 * readers pass a gate and run on a later event-loop turn, and the pictures a page made are offered
 * back after it loads again.
 */
#include "studio/app/studio_controller.h"

#include "deployment.h"
#include "platform/console.h"
#include "platform/json_literal.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/ui_activity.h"
#include "platform/web/browser_page.h"
#include "platform/web/browser_profile.h"
#include "platform/web/download_start.h"
#include "platform/web/engine_download.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"
#include "platform/window_manager.h"
#include "studio/app/studio_data_folder.h"
#include "studio/app/studio_dialogs.h"
#include "studio/app/studio_phone_feed.h"
#include "studio/config/studio_config.h"
#include "studio/config/studio_diagnostics.h"
#include "studio/config/studio_hosts.h"
#include "studio/downloads/download_saver.h"
#include "studio/web/studio_page.h"
#include "studio/web/studio_urls.h"

#include <QMetaMethod>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace {

// The kept-pictures folder's size, a setting ("keptPicturesMaxBytes"; 2 GiB unless set).
PictureKeeper::Limits keeperLimits() {
  // Loopback and the request limit follow the page fetch limits; only the folder size comes from
  // the preference.
  PictureKeeper::Limits limits;
  const FetchLimits page = StudioHosts::pageFetchLimits();
  limits.fetch.allowLoopback = page.allowLoopback;
  limits.fetch.requestLimit = page.requestLimit;
  // A missing preferences facility, a value that is not a number, or a value of zero or less
  // leaves the default folder size in place.
  try {
    bool ok = false;
    const qint64 bytes = Platform::preferences()
                             .value(QStringLiteral("keptPicturesMaxBytes"))
                             .value_or(QVariant())
                             .toLongLong(&ok);
    if (ok && bytes > 0) limits.maxFolderBytes = bytes;
  } catch (const FacilityMissing &) {
  }
  return limits;
}

// This is only a prefix test, so about: and data: addresses are not http, and onMainLoadStop
// leaves the splash up for them.
bool isHttp(const QString &url) {
  return url.startsWith(QStringLiteral("http://")) || url.startsWith(QStringLiteral("https://"));
}

// An absent URL becomes an empty QUrl, which is passed on as the source page of messages and
// data-URL downloads.
QUrl asUrl(const std::optional<QString> &url) { return url ? QUrl(*url) : QUrl(); }

}  // namespace

// The probe's timeout lambda reads _timings each time it is called, so a change made through
// timings() reaches the probe on its next tick.
StudioController::StudioController(std::optional<QString> embeddedUrl, TokenSource relayToken,
                                   QObject *parent, Timings timings)
    : QObject(parent),
      _probe([this] { return _timings.probeTimeout; }),
      _timings(std::move(timings)),
      _mainReader(new StudioMessages(StudioMessages::Sender::main, this)),
      _panelReader(new StudioMessages(StudioMessages::Sender::panel, this)),
      _embeddedUrl(std::move(embeddedUrl)),
      _tokenSource(std::move(relayToken)),
      _homeUrl(StudioHosts::current().defaultStudioUrl),
      _dialogs(new StudioDialogs([this] { return dialogHost(); }, this)),
      // Downloads in the studio show no notice.
      _downloads(new DownloadSaver(
          [](const QUrl &url) -> QCoro::Task<QList<QNetworkCookie>> {
            return web::BrowserProfile::shared().cookiesFor(url);
          },
          StudioHosts::pageFetchLimits(), this)),
      _diagnostics(new StudioDiagnostics(this)),
      _phoneFeed(new StudioPhoneFeed(this)) {
  // With no clock in the timings, this timer gives the monotonic milliseconds for both the
  // shortcut debounce and the side-download allowance.
  _clock.start();
  // The allowance is built from the timings after they are moved in, so the quota passed to the
  // constructor is the one that applies.
  _sideDownloads = DownloadAllowance(_timings.sideDownloads);
  // The splash and panel signals are passed straight on as the controller's own notify signals,
  // which back its properties.
  connect(&_splash, &SplashCycle::stuck, this, &StudioController::_onWatchdog);
  connect(&_splash, &SplashCycle::visibleChanged, this, &StudioController::splashVisibleChanged);
  connect(&_splash, &SplashCycle::statusChanged, this, &StudioController::splashStatusChanged);
  connect(&_splash, &SplashCycle::generationChanged, this,
          &StudioController::splashGenerationChanged);
  connect(&_panel, &PanelState::mountedChanged, this, &StudioController::panelMountedChanged);
  connect(&_panel, &PanelState::visibleChanged, this, &StudioController::panelVisibleChanged);
  connect(&_panel, &PanelState::titleChanged, this, &StudioController::panelTitleChanged);
  connect(&_panel, &PanelState::canGoBackChanged, this, &StudioController::panelCanGoBackChanged);
  connect(&_images, &ImageCollection::runningChanged, this,
          &StudioController::collectingImagesChanged);
  // A lost renderer goes to _onProbeLost, which ends a hung renderer or reloads at once.
  connect(&_probe, &LivenessProbe::rendererLost, this, &StudioController::_onProbeLost);
  connect(_diagnostics, &StudioDiagnostics::stressPageWanted, this,
          [this](const QUrl &url) { openPanel(url.toString()); });
  // The two readers are wired here, before any view exists, so receiveMainMessageForTesting
  // already reaches the handlers; _hear adds a studio page's own reader later.
  _listen(_mainReader, KeySource::main);
  _listen(_panelReader, KeySource::panel);
}

StudioController::~StudioController() = default;

QWidget *StudioController::dialogHost() const {
  // A host that is not on screen any more counts as none.
  if (!_dialogHost || !_dialogHost->isVisible() || !_dialogHost->window()->isVisible())
    return nullptr;
  return _dialogHost;
}

void StudioController::setDialogHost(QWidget *host) { _dialogHost = host; }

void StudioController::markReadyForTesting(std::optional<StudioScripts> loaded) {
  _scripts = std::move(loaded);
  _ready = true;
  emit readyChanged(true);
}

void StudioController::setStuckCountForTesting(int count) { _splash.stuckCount = count; }

// The status is set directly, bypassing halt, so visibility and the watchdog stay as they were and
// only the status signal fires.
void StudioController::setSplashStatusForTesting(const QString &status) {
  _splash.status = status;
  emit _splash.statusChanged();
}

void StudioController::receiveMainMessageForTesting(const QString &text) {
  // The current main address is handed to the reader as the sender's page.
  _mainReader->receive(text, asUrl(_currentMainUrl));
}

SendToPhoneFeed *StudioController::phoneFeed() const { return _phoneFeed; }

web::WebViewHandle *StudioController::mainView() const { return _mainView; }

web::WebViewHandle *StudioController::panelView() const { return _panel.view; }

bool StudioController::mainOnGemini() const { return isGeminiUrl(_currentMainUrl); }

void StudioController::_log(const QString &line) { _diagnostics->log(line); }

// ---------------------------------------------------------------- start

// Embedded, the studio shows what went wrong on its splash; standalone, the process ends (with an
// alert first when something failed).
QCoro::Task<> StudioController::start() {
  // After each co_await, this guard ends the coroutine if the controller was destroyed while it
  // was suspended.
  QPointer<StudioController> self(this);
  const bool embedded = _embeddedUrl.has_value();
  // The splash opens before the first step, so its watchdog also covers a start that hangs.
  showSplash();
  QString error;
  // step names the phase that is running; it is changed before each phase so that a caught
  // exception can be reported with it.
  QString step = QStringLiteral("data folder");
  try {
    _dataDir = prepareStudioDataFolder(_diagnostics);
    if (!embedded) _log(QStringLiteral("start dataDir=") + _dataDir);
    _keeper = new PictureKeeper(
        _dataDir + QStringLiteral("/kept-pictures"),
        [](const QUrl &url) -> QCoro::Task<QList<QNetworkCookie>> {
          return web::BrowserProfile::shared().cookiesFor(url);
        },
        keeperLimits(), this);
    step = QStringLiteral("browser engine check");
    const bool engine = co_await _checkWebEngine();
    if (!self) co_return;
    // With no engine, an embedded studio halts its splash with a message and stays alive; a
    // standalone one quits with code 0, whereas the failure path below uses 1.
    if (!engine) {
      if (embedded)
        _splash.halt(QStringLiteral("VEXAL Studio needs the Qt WebEngine browser engine."));
      else
        emit quitRequested(0);
      co_return;
    }
    step = QStringLiteral("page scripts");
    StudioScripts loaded = co_await StudioScripts::load();
    if (!self) co_return;
    _scripts = std::move(loaded);
    _ready = true;
    // The embedded URL becomes home only once the scripts have loaded; openEmbeddedUrl ignores
    // requests until _ready is set.
    if (embedded) _homeUrl = *_embeddedUrl;
    emit readyChanged(true);
    // A second showSplash starts a fresh cycle, so the watchdog counts from the main load rather
    // than from the data-folder step.
    if (!embedded) showSplash();
    // If the main view does not exist yet, _loadMain keeps the URL as pending for onMainCreated.
    _loadMain(_homeUrl);
    _probe.start(_timings.probeInterval);
    _diagnostics->scheduleSnapshot(
        [this] { return mainView(); },
        [this]() -> QCoro::Task<> { return postToPage(QStringLiteral("vexal-dump-source")); });
    if (!embedded) _diagnostics->runPinterestStress([this] { return panelView(); });
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  // Success and the early returns leave error empty; only a caught exception goes on to the report
  // below.
  if (!self || error.isEmpty()) co_return;
  // C++ carries no stack trace; the failing step stands in for it.
  console::line(QString::fromLatin1(embedded ? "[VEXAL] studio surface failed: "
                                             : "[VEXAL] startup failed: ") +
                error + QStringLiteral("\n  during: ") + step);
  // Embedded, the error stays on a halted splash; standalone, the splash is hidden, an alert is
  // awaited, and the process quits with code 1.
  if (embedded) {
    _splash.halt(QStringLiteral("VEXAL Studio couldn't start:\n") + error);
    co_return;
  }
  hideSplash();
  co_await _dialogs->alert(QStringLiteral("VEXAL Studio couldn't start:\n\n") + error);
  if (self) emit quitRequested(1);
}

QCoro::Task<bool> StudioController::_checkWebEngine() {
  QPointer<StudioController> self(this);
  // Both answers return false; Yes also asks the shell to open the runtime download address.
  if (web::BrowserProfile::engineVersion()) co_return true;
  hideSplash();
  const bool open = co_await _dialogs->confirm(
      QStringLiteral("VEXAL Studio needs the Qt WebEngine browser engine, which isn't installed on "
                     "this PC.\n\nOpen the download page now?"),
      {QStringLiteral("VEXAL Studio"), QStringLiteral("Yes"), QStringLiteral("No")});
  if (!self) co_return false;
  if (open) emit externalOpenRequested(QUrl(QString(deployment::browserRuntimeDownloadUrl)));
  co_return false;
}

// ---------------------------------------------------------------- splash and watchdog

void StudioController::showSplash() {
  // Each call opens a new cycle, even with the splash already up, which restarts the watchdog and
  // makes earlier ready timers stale.
  _splash.open(_timings.watchdog);
  _log(QStringLiteral("splash show"));
}

void StudioController::hideSplash() {
  // close stops the watchdog either way but answers false when the splash was already hidden, so
  // only a real hide is logged.
  if (!_splash.close()) return;
  _log(QStringLiteral("splash hide"));
}

void StudioController::_onWatchdog() {
  // The count is reset by _onReady and switchGoogleAccount, so it counts consecutive stuck cycles:
  // 1 reloads, 2 loads Google sign-in for the home URL, and 3 or more halt the splash without a
  // watchdog.
  const int count = ++_splash.stuckCount;
  _log(QStringLiteral("splash stuck count=") + QString::number(count));
  if (count == 1) {
    showSplash();
    reloadMain();
  } else if (count == 2) {
    showSplash();
    _loadMain(googleSignInUrl(_homeUrl));
  } else {
    _splash.halt(
        QStringLiteral("VEXAL Studio couldn't load.\nCheck your internet connection, then press "
                       "F5 to try again."));
  }
}

// ---------------------------------------------------------------- main page

void StudioController::_setMainUrl(const std::optional<QString> &url) {
  // An unchanged address emits nothing, so repeated start and stop events for one URL do not
  // signal.
  if (url == _currentMainUrl) return;
  _currentMainUrl = url;
  emit currentMainUrlChanged();
}

void StudioController::_loadMain(const QString &url) {
  // Without a view, the last URL asked for wins; _currentMainUrl stays unchanged until
  // onMainCreated loads it.
  if (!_mainView) {
    _pendingMainUrl = url;
    return;
  }
  _setMainUrl(url);
  // loadUrl answers an error text on failure; it is only logged, and the splash watchdog handles
  // any recovery.
  if (const auto failure = _mainView->loadUrl(QUrl(url)))
    _log(QStringLiteral("loadUrl failed: ") + *failure);
}

void StudioController::reloadMain() {
  // Every reload first moves the page's made pictures into the kept-before-reload list.
  _pageStartsAgain();
  // Only a real address is reloaded; an absent, empty or about: address, or a reload() that
  // answers false, loads the home URL instead.
  if (_mainView && _currentMainUrl && !_currentMainUrl->isEmpty() &&
      !_currentMainUrl->startsWith(QStringLiteral("about:"))) {
    if (!_mainView->reload()) _loadMain(_homeUrl);
    return;
  }
  _loadMain(_homeUrl);
}

void StudioController::openEmbeddedUrl(const QString &url) {
  // Only an embedded controller takes this call; the same URL, or a call before ready, is ignored.
  if (!_embeddedUrl) return;
  if (url == _homeUrl || !_ready) return;
  _homeUrl = url;
  hidePanel();
  showSplash();
  _loadMain(_homeUrl);
}

QStringList StudioController::mainMessageOrigins() {
  return StudioMessages::acceptedOrigins(StudioMessages::Sender::main);
}

void StudioController::onMainCreated(web::WebViewHandle *view) {
  _mainView = view;
  // The probe watches the new view, the view's messages are heard, and a pending URL is then
  // loaded once.
  _probe.watch(view);
  _hear(view, _mainReader, KeySource::main);
  if (_pendingMainUrl) {
    const QString url = *_pendingMainUrl;
    // The pending URL is cleared before loading, and with a view now present _loadMain does not
    // park it again.
    _pendingMainUrl.reset();
    _loadMain(url);
  }
}

void StudioController::onMainLoadStart(const std::optional<QString> &url) {
  if (!url) return;
  _log(QStringLiteral("main start ") + *url);
  _setMainUrl(url);
  // Moving onto the studio page with the splash hidden opens a new cycle; other addresses never
  // show the splash here.
  if (isGeminiUrl(url) && !_splash.visible) showSplash();
}

void StudioController::onMainLoadStop(const std::optional<QString> &url) {
  if (!url) return;
  _log(QStringLiteral("main done ") + *url);
  _setMainUrl(url);
  // Any other http(s) page, such as a sign-in page, hides the splash as soon as it stops loading;
  // the studio page instead waits for its ready message.
  if (isHttp(*url) && !isGeminiUrl(url)) hideSplash();
}

void StudioController::onMainHistory(const std::optional<QString> &url) {
  if (url) _setMainUrl(url);
}

void StudioController::onMainRendererGone() {
  _log(QStringLiteral("main renderer gone"));
  showSplash();
  reloadMain();
}

void StudioController::_onProbeLost(bool hung) {
  // A renderer that no longer runs scripts would not take a reload either: it is ended first, and
  // its end comes back through the main view as a renderer loss.
  if (hung && _mainView && _mainView->terminateRenderer()) {
    _log(QStringLiteral("main renderer ended after three failed probes"));
    return;
  }
  onMainRendererGone();
}

void StudioController::dispose() {
  // The flag stays readable through disposed(); the watchdog and probe are stopped so no new
  // recovery starts.
  _disposed = true;
  _splash.stopWatchdog();
  _probe.stop();
  // Nobody hears the studio any more; its state may still change while its tasks wind down.
  blockSignals(true);
}

// ---------------------------------------------------------------- page messages and windows

void StudioController::_hear(web::WebViewHandle *view, StudioMessages *reader, KeySource keys) {
  auto *page = qobject_cast<StudioPage *>(view->page());
  // The qobject_cast fails for any page that is not a StudioPage, and such a page gets a `vexal`
  // handler fed into the given reader.
  if (!page) {
    // A plain page gets the studio page's rules through a handler that feeds the controller's
    // own reader.
    view->addHandler(QStringLiteral("vexal"), StudioMessages::acceptedOrigins(reader->sender()),
                     reader->handler([view = QPointer<web::WebViewHandle>(view)] {
                       return view ? view->url() : QUrl();
                     }));
    return;
  }
  // The studio's page class hears its `vexal` handler itself (the main frame of its sites only)
  // and reads what it hears into typed signals; it also sorts its new windows.
  _listen(page->messages(), keys);
  // New windows of the main page are only logged; the panel's are not.
  const bool main = keys == KeySource::main;
  if (main)
    connect(page, &web::BrowserPage::createWindowRequested, this,
            [this](const web::NewWindowRequest &request) {
              _log(QStringLiteral("main new window ") +
                   (request.url ? request.url->toString() : QStringLiteral("null")));
            });
  // Popups, sinks, panel requests and outside opens are wired for pages in both the main view and
  // the panel.
  connect(page, &StudioPage::signInPopupRequested, this, &StudioController::_showPopup);
  connect(page, &StudioPage::sinkRequested, this, &StudioController::sinkWindow);
  connect(page, &StudioPage::panelRequested, this, [this, main](const QUrl &url) {
    // The panel's own windows load in the panel instead.
    if (main)
      openPanel(url.toString());
    else
      _panel.navigate(url.toString());
  });
  connect(page, &StudioPage::outsideRequested, this, &StudioController::externalOpenRequested);
}

void StudioController::_listen(StudioMessages *reader, KeySource keys) {
  // Every reader forwards key presses tagged with its source, and handleShortcut filters the
  // panel's.
  connect(reader, &StudioMessages::keyPressed, this,
          [this, keys](const QString &name) { handleShortcut(name, keys); });
  if (keys == KeySource::panel) return;  // the panel's page has nothing else to say
  connect(reader, &StudioMessages::pixelRatioReported, this, &StudioController::_onPageDpr);
  connect(reader, &StudioMessages::readyReported, this, &StudioController::_onReady);
  connect(reader, &StudioMessages::signInRequested, this, &StudioController::_onSignIn);
  connect(reader, &StudioMessages::sidebarClicked, this, [this] {
    if (_panel.visible) hidePanel();
  });
  connect(reader, &StudioMessages::imagesFound, &_images, &ImageCollection::add);
  connect(reader, &StudioMessages::imagePartFound, &_images, &ImageCollection::addPart);
  connect(reader, &StudioMessages::sourceDumped, this, [this](const QString &html) {
    _diagnostics->writeText(QStringLiteral("app-source.html"), html);
  });
  connect(reader, &StudioMessages::downloadOffered, this, &StudioController::saveDataUrl);
  // Chunked pictures collect in _madeParts by image key, with each part's offset and the total
  // length.
  connect(reader, &StudioMessages::madePartFound, this,
          [this](qint64 image, qint64 at, qint64 total, const QString &data) {
            _madeParts.add(image, at, total, data);
          });
  connect(reader, &StudioMessages::pictureMade, this, &StudioController::_onPictureMade);
}

// ---------------------------------------------------------------- pictures kept across a reload

void StudioController::_onPictureMade(const QString &src, const QString &name) {
  // A plain source is kept directly, and only once the keeper exists, which start creates.
  if (!TextParts::isPartsName(src)) {
    if (_keeper) _keeper->keep(src, name);
    return;
  }
  const std::optional<qint64> key = TextParts::keyNamedBy(src);
  // A parts name whose key is missing, or whose parts take() cannot join, keeps nothing.
  std::optional<QString> whole = key ? _madeParts.take(*key) : std::nullopt;
  if (whole && _keeper) _keeper->keep(std::move(*whole), name);
}

void StudioController::_pageStartsAgain() {
  // Parts from the old page are dropped, so the new page's chunks start with an empty store.
  _madeParts.clear();
  if (!_keeper) return;
  const QList<KeptPicture> before = _keeper->takeThisPage();
  if (before.isEmpty()) return;
  // Duplicates are removed by SHA-1, so reloading twice lists each picture once, in the order it
  // first appeared.
  for (const KeptPicture &picture : before)
    if (std::none_of(_keptBeforeReload.cbegin(), _keptBeforeReload.cend(),
                     [&picture](const KeptPicture &p) { return p.sha1 == picture.sha1; }))
      _keptBeforeReload.append(picture);
  _log(QStringLiteral("kept before reload: %1").arg(_keptBeforeReload.size()));
  emit keptBeforeReloadChanged();
}

QCoro::Task<> StudioController::saveKeptPictures() {
  QPointer<StudioController> self(this);
  // The list is emptied before the await, so the notice goes away at once, and a reload during the
  // save starts a new list.
  const QList<KeptPicture> pictures = std::exchange(_keptBeforeReload, {});
  emit keptBeforeReloadChanged();
  const int saved = co_await PictureKeeper::saveAll(pictures, *_downloads);
  if (self) _log(QStringLiteral("kept pictures saved: %1").arg(saved));
}

void StudioController::showKeptPictures() {
  QList<QByteArray> sha1s;
  // Only SHA-1s leave the controller; the shell looks the pictures up in the history by them.
  for (const KeptPicture &picture : _keptBeforeReload) sha1s.append(picture.sha1);
  emit keptPicturesShowRequested(sha1s);
}

void StudioController::closeKeptPictures() {
  // An empty list emits nothing.
  if (_keptBeforeReload.isEmpty()) return;
  _keptBeforeReload.clear();
  emit keptBeforeReloadChanged();
}

void StudioController::_onReady() {
  _log(QStringLiteral("vexal-ready"));
  // Ready means the page recovered, so the escalation count resets and a new sign-in redirect is
  // allowed.
  _splash.stuckCount = 0;
  _signInRedirected = false;
  const int generation = _splash.generation;
  // The captured generation skips the hide if a new cycle opened during readyDelay (500 ms by
  // default); the hide is also skipped if the main view has left the studio page by then.
  QTimer::singleShot(_timings.readyDelay, this, [this, generation] {
    if (generation == _splash.generation && mainOnGemini()) hideSplash();
  });
}

void StudioController::_onSignIn(const QString &requested) {
  // Only one redirect is made until the next ready message or account switch; later requests are
  // ignored.
  if (_signInRedirected || StudioConfig::diagSkipSignIn()) return;
  _signInRedirected = true;
  QString url = requested;
  // The requested URL is used only when it starts with the accounts origin followed by '/'; any
  // other URL falls back to sign-in for the home URL.
  if (!url.startsWith(StudioHosts::current().googleAccountsOrigin + u'/'))
    url = googleSignInUrl(_homeUrl);
  _log(QStringLiteral("google sign-in → ") + url);
  _loadMain(url);
}

void StudioController::_onPageDpr(double value) {
  // !(value > 0) also rejects NaN.
  if (!(value > 0)) return;
  // Example: a page ratio of 2.0 over a host ratio of 1.25 gives 1.6, kept within 0.25–5; a change
  // of 0.01 or less emits nothing.
  const double ratio = std::clamp(value / _hostDpr, 0.25, 5.0);
  if (std::abs(ratio - _pageScale) > 0.01) {
    _pageScale = ratio;
    emit pageScaleChanged(ratio);
  }
}

QString StudioController::hostEventScript(const QString &text) {
  // The text reaches the page as the event's data, written as a JSON literal.
  return QStringLiteral("window.dispatchEvent(new MessageEvent('vexal-host', {data: ") +
         QString::fromUtf8(jsonLiteral(text)) + QStringLiteral("}));");
}

QCoro::Task<> StudioController::postToPage(QString text) {
  if (!_mainView) co_return;
  QPointer<web::WebViewHandle> view = _mainView;
  const web::ScriptResult result = co_await view->evaluate(hostEventScript(text));
  // A failed evaluation surfaces as an exception to whoever awaits this task, such as the image
  // gathering.
  if (!result.ok) throw std::runtime_error(result.error.toStdString());
}

void StudioController::_showPopup(const web::NewWindowRequest &request) {
  // The signal is emitted only when something is connected to it; otherwise the adopted window id
  // is released.
  if (isSignalConnected(QMetaMethod::fromSignal(&StudioController::signInPopupRequested))) {
    emit signInPopupRequested(request);
    return;
  }
  // Dropped: nobody will attach to the adopted window.
  web::WindowRegistry::instance().release(request.windowId);
}

void StudioController::sinkWindow(int id) {
  // Ids are appended without a check; releaseSinkWindow's removeAll drops every copy.
  _sinkWindows.append(id);
  emit windowSunk(id);
}

void StudioController::releaseSinkWindow(int id) { _sinkWindows.removeAll(id); }

// ---------------------------------------------------------------- shortcuts

void StudioController::handleShortcut(const QString &name, KeySource source) {
  const bool fromPanel = source == KeySource::panel;
  // A page in the side panel is whatever site the user followed there: its keys may close or
  // reload the panel, never reload or leave the studio page, nor change the window.
  if (fromPanel && name != u"esc" && name != u"f5") return;
  // A key from the main view or the panel records which of them had focus.
  if (source == KeySource::main || fromPanel) _panel.setFocused(fromPanel);
  // The test clock, when set, replaces the controller's own timer.
  const qint64 now = _timings.clock ? _timings.clock() : _clock.elapsed();
  // The gate refuses unknown names and repeats within shortcutDebounce (250 ms by default).
  if (!_shortcuts.pass(name, now, _timings.shortcutDebounce)) return;
  const bool panelHadFocus = _panel.focused;
  // Focus is read at the press, but the action runs on a later event-loop turn.
  QTimer::singleShot(0, this, [this, name, panelHadFocus, fromPanel] {
    _runShortcut(name, panelHadFocus, fromPanel);
  });
}

void StudioController::_runShortcut(const QString &name, bool panelHadFocus, bool fromPanel) {
  // While the studio is not shown (the home page is), its keys act on nothing.
  if (!_active) return;
  if (name == u"esc") {
    if (_panel.visible) hidePanel();
  } else if (name == u"f5") {
    // F5 reloads the panel only while it is visible and had focus; an F5 from the panel never
    // reaches the studio page.
    if (_panel.visible && panelHadFocus) {
      panelReload();
    } else if (!fromPanel) {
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
    // A window manager that is missing or throws leaves the window as it was.
    WindowManager &windows = Platform::windowManager();
    windows.setFullScreen(!windows.isFullScreen());
  } catch (const std::exception &) {
  }
  co_return;
}

void StudioController::goHome() {
  // Going home counts as the page starting again: its pictures are kept, the panel hides, and a
  // new cycle loads the home URL.
  _pageStartsAgain();
  hidePanel();
  showSplash();
  _loadMain(_homeUrl);
}

void StudioController::setPanelFocused(bool focused) { _panel.setFocused(focused); }

// ---------------------------------------------------------------- side panel

bool StudioController::openPanel(const QString &url) {
  // Only an open that the panel state reports as done is logged.
  if (!_panel.open(url)) return false;
  _log(QStringLiteral("panel open ") + url);
  return true;
}

void StudioController::hidePanel() {
  if (_panel.hide()) _log(QStringLiteral("panel hide"));
}

void StudioController::panelBack() {
  if (_panel.view) _panel.view->goBack();
}
void StudioController::panelForward() {
  if (_panel.view) _panel.view->goForward();
}
void StudioController::panelReload() {
  if (_panel.view) _panel.view->reload();
}

void StudioController::onPanelCreated(web::WebViewHandle *view) {
  _panel.attach(view);
  // Any site may show in the panel; its only message is a shortcut key, which the user could press
  // anyway.
  _hear(view, _panelReader, KeySource::panel);
}

void StudioController::onPanelState(const std::optional<QString> &title) {
  // A title arrives only with some events, but the history is read again every time.
  if (title) _panel.setTitle(*title);
  _panel.readHistory();
}

void StudioController::onPanelRendererGone() {
  _log(QStringLiteral("panel renderer gone"));
  // A panel that loses its renderer just reloads, with no splash and no escalation.
  if (_panel.view) _panel.view->reload();
}

// ---------------------------------------------------------------- images, phone, dpr, account

QCoro::Task<QVariantList> StudioController::collectPageImages() {
  // The activity scope lasts until the gathering ends.
  const UiActivity::Scope activity(QStringLiteral("collecting page images"));
  // Named, not made inside the co_await: GCC 12 loses temporaries there.
  std::function<QCoro::Task<>()> ask = [this] {
    return postToPage(QStringLiteral("vexal-collect-images"));
  };
  // The gathering is given the post that asks the page for its images, and the collect window
  // (1800 ms by default).
  co_return co_await _images.gather(std::move(ask), _timings.collectWindow);
}

void StudioController::setPreparingSendToPhone(bool preparing) {
  if (_preparingSendToPhone == preparing) return;
  _preparingSendToPhone = preparing;
  emit preparingSendToPhoneChanged(preparing);
}

QCoro::Task<std::optional<QString>> StudioController::relayToken() {
  // With no token source the answer is none.
  if (!_tokenSource) co_return std::nullopt;
  co_return co_await _tokenSource();
}

void StudioController::setHostDpr(double ratio) {
  // A ratio that is zero or less, NaN or unchanged is ignored; otherwise the page's own ratio is
  // read again, so the scale is recomputed against the new host ratio.
  if (!(ratio > 0) || ratio == _hostDpr) return;
  _hostDpr = ratio;
  if (!_mainView) return;
  // The coroutine is started at once with guarded pointers; it gives up if the controller goes
  // away or the script fails.
  [](QPointer<StudioController> self, QPointer<web::WebViewHandle> view) -> QCoro::Task<> {
    const web::ScriptResult r = co_await view->evaluate(QStringLiteral("window.devicePixelRatio"));
    if (!self || !r.ok) co_return;
    const int type = r.value.typeId();
    // Only numeric results reach _onPageDpr.
    if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong)
      self->_onPageDpr(r.value.toDouble());
  }(QPointer<StudioController>(this), _mainView);
}

void StudioController::setAccountMenuOpen(bool open) {
  if (_accountMenuOpen == open) return;
  _accountMenuOpen = open;
  emit accountMenuOpenChanged(open);
}

QCoro::Task<> StudioController::switchGoogleAccount() {
  QPointer<StudioController> self(this);
  setAccountMenuOpen(false);
  StudioDialogs::ConfirmOptions options;
  options.title = QStringLiteral("Switch Google account");
  const bool confirmed = co_await _dialogs->confirm(
      QStringLiteral("Sign out of the current Google account and sign in with another one?"),
      options);
  if (!self || !confirmed) co_return;
  // Switching accounts resets escalation and the sign-in redirect, then loads the sign-out URL
  // behind a fresh cycle.
  _signInRedirected = false;
  _splash.stuckCount = 0;
  hidePanel();
  showSplash();
  _loadMain(googleSignOutUrl(_homeUrl));
}

// ---------------------------------------------------------------- downloads

void StudioController::saveDataUrl(const QString &dataUrl, const QString &name) {
  // The file is marked as coming from the page that handed it over.
  _downloads->fromDataUrl(dataUrl, name, asUrl(_currentMainUrl));
}

void StudioController::saveDownload(const web::DownloadStart &download) {
  _downloads->fromRequest(DownloadSaver::Request{download.url, download.suggestedFileName});
}

void StudioController::saveSideDownload(web::EngineDownload *download) {
  // This uses the same clock as the shortcut debounce.
  const qint64 now = _timings.clock ? _timings.clock() : _clock.elapsed();
  // Over quota, the download is logged through safeUrl and not saved.
  if (!_sideDownloads.take(now)) {
    console::line(QStringLiteral("[VEXAL] download refused: the side panel and popups started too"
                                 " many (") +
                  console::safeUrl(download->url()) + u')');
    return;  // not taken: the engine drops it
  }
  const std::optional<DownloadSaver::Staged> staged =
      _downloads->stage(download->url(), download->suggestedFileName());
  // When staging fails, the download is not taken either.
  if (!staged) return;
  const FetchLimits &limits = _downloads->limits();
  // The engine writes into the part file, within the saver's byte and request limits.
  download->saveTo(staged->partPath, limits.maxBytes, limits.requestLimit);
  // With the saver as context, the handler is dropped if the saver goes away; a whole download is
  // finished with its MIME type and URL, and a broken one is dropped with its error.
  connect(download, &web::EngineDownload::finished, _downloads,
          [saver = _downloads, staged = *staged, download](bool whole, const QString &error) {
            if (whole)
              saver->finishStaged(staged, download->mimeType(), download->url());
            else
              saver->dropStaged(staged, error);
          });
}
