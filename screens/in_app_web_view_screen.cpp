/*
 * Shows a web app in a browser view, with overlays drawn over it: a thin progress bar, a
 * "Connecting..." cover, a download notice, a share cover and an error page. The constructor wires
 * three helpers (the DNS fallback, the download bridge and the share bridge) through callback
 * structs that read and set the screen's flags. It then creates the view and the overlays and
 * draws once. Every flag change ends in _redraw, which sets each overlay from the flags. Load
 * signals from the view handle decide when the page is styled and has the bridge script injected,
 * and when a Google sign-in is reported back home.
 */
#include "screens/in_app_web_view_screen.h"

#include "platform/console.h"
#include "platform/permissions.h"
#include "platform/platform.h"
#include "platform/web/browser_view.h"
#include "platform/web/new_window_request.h"
#include "platform/web/web_view_handle.h"
#include "screens/webapp/dns_fallback.h"
#include "screens/webapp/download_bridge.h"
#include "screens/webapp/share_bridge.h"
#include "screens/webapp/sign_in_success.h"
#include "screens/webapp/web_app_page.h"
#include "screens/webapp/web_app_popup.h"
#include "screens/webapp/web_app_scripts.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/spinner.h"
#include "services/api_service.h"
#include "studio/config/studio_hosts.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/elided_label.h"
#include "ui/floating_notice.h"
#include "ui/material_icons.h"
#include "ui/modal_route.h"
#include "ui/screen_stack.h"

#include "deployment.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <chrono>

#include <qcoro/qcorotimer.h>

namespace {

// The bridges' outcome notices: green with a tick when done, red with a mark when it failed.
void showOutcome(QWidget *screen, const QString &text, bool succeeded, int durationMs) {
  FloatingNotice::Options notice;
  notice.background = succeeded ? QColor(0x43, 0xA0, 0x47)   // green, shade 600
                                : QColor(0xE5, 0x39, 0x35);  // red, shade 600
  notice.icon = succeeded ? MaterialIcons::checkCircle : MaterialIcons::errorOutline;
  // Callers here pass 3000 for download and share confirmations and failures, and 2000 for a share
  // that succeeded.
  notice.durationMs = durationMs;
  FloatingNotice::show(screen, text, notice);
}

// The label is owned by parent and is centred and word-wrapped. Its colour goes through the
// palette's WindowText role, not a style sheet.
QLabel *textLabel(const QString &text, qreal size, QFont::Weight weight, const QColor &color,
                  QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setFont(AppFonts::sans(size, weight));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

// Allocates size×dpr physical pixels but sets the ratio, so the pixmap lays out at size logical
// pixels. For example, size 72 at dpr 2 gives a 144×144 bitmap drawn at 72×72. It is filled
// transparent so only the glyph shows.
QPixmap iconPixmap(char16_t icon, const QColor &color, int size, qreal dpr) {
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  MaterialIcons::paint(p, QRectF(0, 0, size, size), icon, color, size);
  return pm;
}

// Reads the parent's device pixel ratio, so parent must not be null. The label is hidden from
// accessibility as decoration.
QLabel *iconLabel(char16_t icon, const QColor &color, int size, QWidget *parent) {
  auto *l = new QLabel(parent);
  l->setPixmap(iconPixmap(icon, color, size, parent->devicePixelRatioF()));
  l->setAlignment(Qt::AlignCenter);
  a11y::hideDecoration(l);
  return l;
}

// A plain rounded panel in one colour (the download notice, the share card).
class RoundedPanel : public QWidget {
 public:
  RoundedPanel(const QColor &color, qreal radius, QWidget *parent)
      : QWidget(parent), _color(color), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
  }

 private:
  QColor _color;
  qreal _radius;
};

// A cover over the whole screen in one colour, taking every click that reaches it.
class Cover : public QWidget {
 public:
  Cover(const QColor &color, QWidget *parent) : QWidget(parent), _color(color) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), _color);
  }

 private:
  QColor _color;
};

// Log lines that name a full page address pass it through this helper rather than printing the
// QUrl.
QString pageAddress(const QUrl &url) { return console::safeUrl(url); }

}  // namespace

// _keepAlive gets a fresh UUID for each screen. Both style lists start at their defaults, so a
// page that finishes loading before the backend answers, or after it fails, is styled with them.
InAppWebViewScreen::InAppWebViewScreen(const QString &url, bool reportsBackToHome,
                                       bool showDownloadSnackbar, QWidget *parent)
    : Screen(parent),
      _url(url),
      _reportsBackToHome(reportsBackToHome),
      _showDownloadSnackbar(showDownloadSnackbar),
      _keepAlive(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      _hideSelectors(webapp::PageStyleRules::defaultHideSelectors()),
      _styleRules(webapp::PageStyleRules::defaultStyleRules()) {
  // Paints white behind the view and overlays before anything has loaded.
  setObjectName(QStringLiteral("inAppWebViewScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  // The DNS fallback reaches the screen only through these callbacks. It checks that the screen is
  // mounted, reads the address, and reloads through the controller, which does nothing while there
  // is no controller. It also switches between the connecting cover and the error page.
  webapp::DnsFallback::Screen covers;
  covers.shown = [this] { return _mounted(); };
  covers.url = [this] { return _url; };
  covers.load = [this](const QString &target) {
    if (_controller) _controller->loadUrl(QUrl(target));
  };
  // Sets _isLoading as well, but _redraw keeps the progress bar hidden while the connecting cover
  // shows.
  covers.showConnecting = [this] {
    _isConnecting = true;
    _isLoading = true;
    _hasError = false;
    _redraw();
  };
  covers.showError = [this] {
    _hasError = true;
    _isConnecting = false;
    _isLoading = false;
    _redraw();
  };
  // Created before _createView, which attaches it to the controller, and before _redraw, which
  // reads its retry count.
  _dns = new webapp::DnsFallback(std::move(covers), this);

  // The bridge gets the view through a callback on every call, so it sees null once the destructor
  // has cleared _controller.
  webapp::DownloadBridge::Screen bridge;
  bridge.shown = [this] { return _mounted(); };
  bridge.view = [this]() -> web::WebViewHandle * { return _controller; };
  bridge.setNotice = [this](bool downloading, const QString &status) {
    setDownloadNotice(downloading, status);
  };
  bridge.requestStoragePermission = [this] { return _requestStoragePermission(); };
  bridge.confirm = [this](const QString &text) { showOutcome(this, text, true, 3000); };
  _downloads = new webapp::DownloadBridge(std::move(bridge), _showDownloadSnackbar,
                                          StudioHosts::pageFetchLimits(), this);

  webapp::ShareBridge::Screen sharing;
  sharing.shown = [this] { return _mounted(); };
  sharing.setCover = [this](bool on, const QString &status) { setShareCover(on, status); };
  sharing.confirm = [this](const QString &text) { showOutcome(this, text, true, 2000); };
  sharing.fail = [this](const QString &text) { showOutcome(this, text, false, 3000); };
  // Both bridges take the same fetch limits from StudioHosts.
  _shares = new webapp::ShareBridge(std::move(sharing), StudioHosts::pageFetchLimits(), this);

  try {
    connect(&Platform::lifecycle(), &AppLifecycle::stateChanged, this,
            &InAppWebViewScreen::_onLifecycle);
  } catch (const FacilityMissing &) {
    // No lifecycle notifications on this platform: the page simply keeps running.
  }
  // The order matters. The two coroutines are started and not awaited, and finish on their own
  // later. _createView needs _dns, _downloads and _shares from above. _buildCovers must run before
  // _redraw draws anything.
  _initializePermissions();
  _fetchStyleRules();
  _createView();
  _buildCovers();
  _redraw();
}

InAppWebViewScreen::~InAppWebViewScreen() {
  // The lifecycle connection ends with this object.
  _disposing = true;
  // The view dies with the screen; the handle that kept it for this screen goes with it.
  if (_webViewCreated) _keepAlive.clear();
  // Cleared so the DNS fallback's load callback and the download bridge's view callback find no
  // handle if either runs during teardown.
  _controller = nullptr;
}

web::WebViewHandle *InAppWebViewScreen::viewHandle() const { return _controller; }

// The settings are fixed for the view's life. Allowing multiple windows and automatic window
// opening lets scripted popups reach createWindowRequested. Download-start events and the URL
// loading callback feed the download bridge, and media may play without a gesture.
void InAppWebViewScreen::_createView() {
  web::BrowserView::Options options;
  web::BrowserSettings &s = options.settings;
  s.javaScript = true;
  s.javaScriptCanOpenWindowsAutomatically = true;
  s.multipleWindows = true;
  s.downloadStartEvents = true;
  s.urlLoadingCallback = true;
  s.sharedCookies = true;
  s.mediaPlaybackRequiresUserGesture = false;
  s.inlineMediaPlayback = true;
  // Every page is made a WebAppPage. The qobject_cast below depends on this: with any other page
  // type, the bridges' handlers and the file hooks would stay unwired.
  options.makePage = [](const web::BrowserSettings &settings, QObject *parent) {
    return new webapp::WebAppPage(settings, parent);
  };
  // Runs in every new document before the page's own scripts, so no image blob is missed.
  web::UserScript early;
  early.name = QStringLiteral("vexal-early-downloads");
  early.source = webapp::DownloadBridge::earlyScript();
  // Injected into the top document only, not into frames.
  early.topFrameOnly = true;
  options.scripts.append(early);
  _view = new web::BrowserView(options, this);
  _view->setObjectName(QStringLiteral("webAppView"));
  _controller = _view->handle();
  // Lets the destructor clear _keepAlive only when a view was actually made.
  _webViewCreated = true;

  connect(_controller, &web::WebViewHandle::loadStarted, this,
          [this](const QUrl &) { _onLoadStarted(); });
  // The engine reports 0–100, and the screen keeps 0–1. For example, 45 becomes 0.45 and is drawn
  // as 450 of 1000.
  connect(_controller, &web::WebViewHandle::loadProgress, this,
          [this](int percent) { _updateProgress(percent / 100.0); });
  connect(_controller, &web::WebViewHandle::loadError, this, &InAppWebViewScreen::_onLoadError);
  connect(_controller, &web::WebViewHandle::loadStopped, this, &InAppWebViewScreen::_onLoadStopped);
  connect(_controller, &web::WebViewHandle::createWindowRequested, this,
          &InAppWebViewScreen::_onCreateWindow);
  connect(_controller, &web::WebViewHandle::rendererGone, this,
          &InAppWebViewScreen::_onRendererGone);
  // Attached, with all handlers registered, before the first load starts at the end of this
  // method, so the first page already has them.
  _dns->attachTo(_controller);
  if (auto *page = qobject_cast<webapp::WebAppPage *>(_view->browserPage())) {
    const web::SiteList ownSites = webapp::WebAppPage::ownSites();
    _shares->registerHandlers(page, ownSites);
    _downloads->registerHandlers(page, ownSites);
    // A navigation that the page turned away as a file goes to the download bridge with its
    // address fully encoded.
    connect(page, &webapp::WebAppPage::fileNavigationIntercepted, this, [this](const QUrl &url) {
      _downloads->downloadFile(url.toString(QUrl::FullyEncoded));
    });
    connect(page, &webapp::WebAppPage::fileDownloadOffered, _downloads,
            &webapp::DownloadBridge::onDownloadStart);
  }
  _controller->loadUrl(QUrl(_url));
}

// Every overlay is a direct child of the screen and is not managed by a layout. resizeEvent places
// them, and _redraw shows, hides and stacks them.
void InAppWebViewScreen::_buildCovers() {
  // Progress along the top edge.
  _progressBar = new QProgressBar(this);
  _progressBar->setObjectName(QStringLiteral("webAppProgress"));
  _progressBar->setTextVisible(false);
  _progressBar->setFixedHeight(3);
  _progressBar->setStyleSheet(
      QStringLiteral("QProgressBar { border: none; background: transparent; }"
                     "QProgressBar::chunk { background: %1; }")
          .arg(AppColors::accent().name()));
  a11y::describe(_progressBar, QStringLiteral("Loading page"));

  // "Connecting..." while the page is retried.
  _connectingCover = new Cover(Qt::white, this);
  _connectingCover->setObjectName(QStringLiteral("connectingCover"));
  {
    auto *col = new QVBoxLayout(_connectingCover);
    col->addStretch();
    auto *spinner = new Spinner(36, 3, AppColors::accent(), _connectingCover);
    col->addWidget(spinner, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    col->addWidget(textLabel(QStringLiteral("Connecting..."), 16, QFont::DemiBold,
                             AppColors::text(), _connectingCover));
    // Marked live so screen readers announce each new attempt count.
    _attemptLabel =
        textLabel(QString(), 13, QFont::Normal, AppColors::secondaryText(), _connectingCover);
    a11y::markLive(_attemptLabel);
    col->addSpacing(6);
    col->addWidget(_attemptLabel);
    col->addStretch();
  }

  // The download notice above the bottom edge.
  _downloadNotice = new RoundedPanel(QColor(0x11, 0x18, 0x27, 0xF0), 12, this);
  _downloadNotice->setObjectName(QStringLiteral("downloadNotice"));
  {
    auto *row = new QHBoxLayout(_downloadNotice);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new Spinner(16, 2, Qt::white, _downloadNotice));
    // A long status is cut with an ellipsis, never clipped.
    _downloadLabel = new ElidedLabel(_downloadNotice);
    _downloadLabel->setObjectName(QStringLiteral("downloadLabel"));
    _downloadLabel->setFont(AppFonts::sans(13, QFont::Medium));
    QPalette pal = _downloadLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    _downloadLabel->setPalette(pal);
    _downloadLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    a11y::markLive(_downloadLabel);
    row->addWidget(_downloadLabel, 1);
  }

  // The share cover: a dimmed screen with a dark card.
  _shareCover = new Cover(QColor(0, 0, 0, 0x8A), this);
  _shareCover->setObjectName(QStringLiteral("shareCover"));
  {
    auto *outer = new QVBoxLayout(_shareCover);
    auto *card = new RoundedPanel(QColor(0x1F, 0x29, 0x37), 16, _shareCover);
    card->setFixedWidth(240);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);
    col->addWidget(new Spinner(32, 3, AppColors::accent(), card), 0, Qt::AlignHCenter);
    _shareLabel = textLabel(QString(), 15, QFont::DemiBold, Qt::white, card);
    a11y::markLive(_shareLabel);
    col->addWidget(_shareLabel);
    col->addWidget(textLabel(QStringLiteral("Please wait"), 13, QFont::Normal,
                             QColor(0xD1, 0xD5, 0xDB), card));
    outer->addStretch();
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();
  }

  // The error page, last resort of a failed load.
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("errorPage"));
  a11y::describe(scroll, QStringLiteral("Unable to load page"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto *content = new Cover(Qt::white, scroll);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(32, 32, 32, 32);
  col->addStretch();
  col->addWidget(iconLabel(0xe1da /* wifi off */, AppColors::hint(), 72, content));
  col->addSpacing(20);
  col->addWidget(textLabel(QStringLiteral("Unable to load page"), 20, QFont::Bold,
                           AppColors::text(), content));
  col->addSpacing(8);
  col->addWidget(textLabel(QStringLiteral("Please check your internet connection and try again."),
                           14, QFont::Normal, AppColors::secondaryText(), content));
  col->addSpacing(28);
  auto *retry = new QPushButton(QStringLiteral("Retry"), content);
  retry->setObjectName(QStringLiteral("retryButton"));
  retry->setIcon(
      QIcon(iconPixmap(0xe5d5 /* refresh */, AppColors::text(), 20, content->devicePixelRatioF())));
  retry->setFont(AppFonts::sans(15, QFont::Bold));
  retry->setFixedSize(200, 48);
  retry->setCursor(Qt::PointingHandCursor);
  retry->setStyleSheet(QStringLiteral(
      "QPushButton { border: none; border-radius: 14px; color: #111827;"
      " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #FFD54F, stop:1 #FFA000); }"
      "QPushButton:focus { border: 2px solid #111827; }"));
  connect(retry, &QPushButton::clicked, this, &InAppWebViewScreen::_retry);
  col->addWidget(retry, 0, Qt::AlignHCenter);
  col->addSpacing(8);
  auto *goBack = new QPushButton(QStringLiteral("Go Back"), content);
  goBack->setObjectName(QStringLiteral("goBackButton"));
  goBack->setFont(AppFonts::sans(14, QFont::Medium));
  goBack->setFlat(true);
  goBack->setCursor(Qt::PointingHandCursor);
  goBack->setStyleSheet(
      QStringLiteral("QPushButton { border: none; color: #6B7280; padding: 8px 16px; }"
                     "QPushButton:focus { text-decoration: underline; }"));
  // Passes no email, so a screen that reports back to home emits an empty string.
  connect(goBack, &QPushButton::clicked, this, [this] { _handleBackToHome(); });
  col->addWidget(goBack, 0, Qt::AlignHCenter);
  col->addStretch();
  scroll->setWidget(content);
  _errorPage = scroll;
}

// Every overlay except the download notice fills the screen. The notice sits 16 px in from each
// side, with its bottom edge 80 px above the screen's. For example, on an 800 px tall screen it
// spans y 672 to 720.
void InAppWebViewScreen::resizeEvent(QResizeEvent *event) {
  Screen::resizeEvent(event);
  const QRect all = rect();
  if (_view) _view->setGeometry(all);
  _progressBar->setGeometry(0, 0, all.width(), 3);
  _connectingCover->setGeometry(all);
  _shareCover->setGeometry(all);
  _errorPage->setGeometry(all);
  const int noticeHeight = 48;
  _downloadNotice->setGeometry(16, all.height() - 80 - noticeHeight, all.width() - 32,
                               noticeHeight);
}

// Sets every overlay from the flags on each call, so code changes flags and calls this rather than
// touching widgets.
void InAppWebViewScreen::_redraw() {
  // Null until _buildCovers runs. Anything that calls here during the constructor's earlier steps
  // is skipped, and the constructor draws once afterwards.
  if (!_progressBar) return;
  _progressBar->setVisible(_isLoading && !_isConnecting);
  // At 0 the bar runs with no value (range 0–0). Otherwise, for example, 0.37 becomes 370 of 1000.
  if (_progress > 0) {
    _progressBar->setRange(0, 1000);
    _progressBar->setValue(int(_progress * 1000));
  } else {
    _progressBar->setRange(0, 0);  // indeterminate
  }
  // Rewritten on every redraw, even while the cover is hidden, so it is current when the cover
  // appears.
  _attemptLabel->setText(QStringLiteral("Attempt %1 of %2")
                             .arg(_dns->retryCount())
                             .arg(webapp::DnsFallback::kMaxRetries));
  _connectingCover->setVisible(_isConnecting);
  _downloadLabel->setText(_downloadStatus);
  _downloadNotice->setVisible(_isDownloading);
  _shareLabel->setText(_shareStatus.isEmpty() ? QStringLiteral("Preparing to share...")
                                              : _shareStatus);
  _shareCover->setVisible(_isSharing);
  _errorPage->setVisible(_hasError);
  // Later covers lie over earlier ones.
  _progressBar->raise();
  _connectingCover->raise();
  _downloadNotice->raise();
  _shareCover->raise();
  _errorPage->raise();
}

void InAppWebViewScreen::setDownloadNotice(bool downloading, const QString &status) {
  _isDownloading = downloading;
  _downloadStatus = status;
  _redraw();
}

void InAppWebViewScreen::setShareCover(bool sharing, const QString &status) {
  _isSharing = sharing;
  _shareStatus = status;
  _redraw();
}

QString InAppWebViewScreen::_buildInjectedCSS() const {
  return webapp::PageStyleRules::buildInjectedCSS(_hideSelectors, _styleRules);
}

QString InAppWebViewScreen::_buildQuerySelector() const {
  return webapp::PageStyleRules::buildQuerySelector(_hideSelectors);
}

// The throttle decides first, using the wall-clock time. Values that are unchanged, or that arrive
// after the screen is unmounted, are then dropped.
void InAppWebViewScreen::_updateProgress(double value) {
  if (!_progressThrottle.accept(value, QDateTime::currentMSecsSinceEpoch())) return;
  if (!_mounted() || value == _progress) return;
  _progress = value;
  _redraw();
}

// Runs at most once per screen: after a successful load, _styleRulesFetched stops later calls. A
// thrown error, an empty answer, or a screen that was destroyed or unmounted during the wait
// leaves the current lists in place.
QCoro::Task<> InAppWebViewScreen::_fetchStyleRules() {
  if (_styleRulesFetched) co_return;
  // Watches for the screen being destroyed during the await. Members are read only after it has
  // been checked.
  QPointer<InAppWebViewScreen> self(this);
  std::optional<WebviewStyleRules> answer;
  try {
    answer = co_await ApiService::getWebviewStyleRules();
  } catch (const std::exception &e) {
    console::line(QStringLiteral("[StyleRules] Failed to fetch from backend, using defaults: ") +
                  QString::fromUtf8(e.what()));
    co_return;
  }
  if (!answer || !self || !_mounted()) co_return;
  // Each list falls back on its own. A given hide list replaces the defaults entirely, and a
  // missing one restores them. Style rules are rebuilt from selector/styles maps, and a map
  // without a key gives an empty string for it.
  _hideSelectors = answer->hideSelectorsGiven ? answer->hide_selectors
                                              : webapp::PageStyleRules::defaultHideSelectors();
  if (answer->styleRulesGiven) {
    _styleRules.clear();
    for (const QVariantMap &rule : std::as_const(answer->style_rules))
      _styleRules.append({rule.value(QStringLiteral("selector")).toString(),
                          rule.value(QStringLiteral("styles")).toString()});
  } else {
    _styleRules = webapp::PageStyleRules::defaultStyleRules();
  }
  _styleRulesFetched = true;
  // The new rules take effect at the next finished load. A page already on screen keeps what it
  // was given.
  _redraw();
  console::line(QStringLiteral("[StyleRules] Loaded %1 hide selectors, %2 style rules from backend")
                    .arg(_hideSelectors.size())
                    .arg(_styleRules.size()));
}

void InAppWebViewScreen::_onLoadStarted() {
  // Cleared so that the stop after this new load is handled normally, even if the previous load
  // failed.
  _lastLoadFailed = false;
  _isLoading = true;
  _redraw();
}

void InAppWebViewScreen::_onLoadError(const QUrl &url, const QString &error, int code,
                                      bool httpStatus) {
  if (httpStatus) {
    // The server answered with a page of its own; it shows, and the stop runs as usual.
    console::line(QStringLiteral("HTTP error: %1 %2").arg(code).arg(pageAddress(url)));
    return;
  }
  // Marks the failure so the stop that follows leaves the fallback's covers alone. Only transport
  // errors reach the fallback, always reported as main-frame errors.
  _lastLoadFailed = true;
  webapp::LoadError e;
  e.url = url.toString();
  e.mainFrame = true;
  e.description = error;
  e.type = code;
  _dns->onLoadError(e);
}

void InAppWebViewScreen::_onLoadStopped(const QUrl &url) {
  if (_lastLoadFailed) {
    // A failed load is not a stopped page: the fallback's covers stay.
    _lastLoadFailed = false;
    return;
  }
  _isLoading = false;
  _hasError = false;
  _isConnecting = false;
  // A clean stop resets the renderer-loss count and the fallback's retries, so the next trouble
  // counts from zero.
  _rendererLosses = 0;
  _dns->resetRetries();
  _redraw();
  // The address as the engine has it: what a continue parameter carries stays encoded.
  if (_reportsBackToHome && !url.isEmpty() && !_loginHandled)
    _checkGoogleSignIn(url.toString(QUrl::FullyEncoded));
  // The dressing and the bridges are for the screen's own sites; any other page the user reaches
  // stays as its site made it (its share button keeps the engine's own behaviour).
  if (!webapp::WebAppPage::ownSites().contains(url)) {
    console::line(QStringLiteral("[StyleRules] Not applied to ") +
                  webapp::WebAppPage::originOf(url));
    return;
  }
  // Injected after every finished load on the screen's own sites, because each new document starts
  // without the previous one's script. The parts go in as hiding, sharing, downloading, then the
  // closing line.
  if (_controller)
    _controller->evaluate(webapp::WebAppScripts::mainScript(
        {webapp::WebAppScripts::hidingPart(_buildInjectedCSS(), _buildQuerySelector()),
         webapp::ShareBridge::sharePart(), webapp::DownloadBridge::downloadPart(),
         webapp::ShareBridge::closingLine()}));
}

// Takes the address by value because the coroutine keeps it across its awaits. signInCheckFinished
// fires after every report on a success address while the screen still exists, whether or not an
// email was found.
QCoro::Task<> InAppWebViewScreen::_checkGoogleSignIn(QString url) {
  if (!webapp::SignInSuccess::isSuccessUrl(url)) co_return;
  QPointer<InAppWebViewScreen> self(this);
  console::line(QStringLiteral("[GoogleLogin] Detected success URL: ") + pageAddress(QUrl(url)));
  co_await _reportSignIn();
  if (self) emit signInCheckFinished();
}

QCoro::Task<> InAppWebViewScreen::_reportSignIn() {
  QPointer<InAppWebViewScreen> self(this);
  // The account pages finish drawing a moment after they stop loading.
  co_await QCoro::sleepFor(std::chrono::milliseconds(800));
  if (!self || _loginHandled) co_return;
  std::optional<QString> email;
  if (_controller) {
    // Run where the page's own scripts cannot reach: a page that replaced a built-in the
    // script uses must not choose what it finds.
    const QString script =
        webapp::WebAppScripts::emailExtraction(QString(deployment::consumerMailDomain));
    // Waits at most 10 seconds. On an error the email stays empty, and sign-in is reported anyway.
    const web::ScriptResult result = co_await _controller->evaluate(
        script, std::chrono::seconds(10), web::ScriptWorld::isolated);
    if (!self) co_return;
    if (!result.ok)
      console::line(QStringLiteral("[GoogleLogin] Error extracting email: ") +
                    result.error.left(200));
    else
      email = webapp::SignInSuccess::emailFrom(result.value);
  }
  if (email)
    console::line(QStringLiteral("[GoogleLogin] Extracted email: ") + *email);
  else
    console::line(
        QStringLiteral("[GoogleLogin] Could not extract email from DOM, proceeding anyway"));
  // Checked again because a report started by a later load stop may have finished during the
  // awaits. The flag is set even when the screen is no longer mounted, so no later report goes
  // home.
  if (_loginHandled) co_return;
  _loginHandled = true;
  if (_mounted()) _handleBackToHome(email);
}

void InAppWebViewScreen::_onRendererGone() {
  // A renderer that crashed or was ended (by the system, for memory) leaves an empty view that
  // answers nothing, the bridges' scripts included: the page loads again in a new one. A page
  // that takes its renderer down on every load gets the error page and its Retry instead.
  if (!_mounted() || !_controller) return;
  // The count is reset by a clean stop and by Retry, so it only adds up across losses with no
  // finished load between them.
  if (++_rendererLosses > kRendererReloads) {
    console::line(QStringLiteral("[WebView] renderer gone again, giving up"));
    _hasError = true;
    _isConnecting = false;
    _isLoading = false;
    _redraw();
    return;
  }
  console::line(QStringLiteral("[WebView] renderer gone, loading the page again"));
  _isLoading = true;
  _progress = 0;
  _redraw();
  const QUrl current = _controller->url();
  // Reloads the page the view was on, or the screen's starting address if the view has none.
  _controller->loadUrl(current.isEmpty() ? QUrl(_url) : current);
}

// Resets both counters, so a retried page gets the full number of renderer reloads and DNS retries
// again. The connecting cover is shown here, before the fallback's wait begins.
void InAppWebViewScreen::_retry() {
  _dns->resetRetries();
  _rendererLosses = 0;
  _hasError = false;
  _isLoading = true;
  _isConnecting = true;
  _redraw();
  // The name may still not resolve: wait for it (and fall back) before loading, as a retry does.
  _dns->_waitForDnsAndReload(_url);
}

void InAppWebViewScreen::_onCreateWindow(const web::NewWindowRequest &request) {
  console::line(QStringLiteral("onCreateWindow calling for ") +
                (request.url ? pageAddress(*request.url) : QString()));
  // Every window request opens a popup built from the request's window id. The address is only
  // logged.
  showWebAppPopup(this, new WebAppPopup(request.windowId));
}

void InAppWebViewScreen::_onLifecycle(AppLifecycle::State state) {
  // paused and inactive both pause the view, and resumed resumes it. Any other state leaves the
  // view as it is.
  if (!_controller) return;
  switch (state) {
    case AppLifecycle::State::paused:
    case AppLifecycle::State::inactive:
      _controller->pause();
      break;
    case AppLifecycle::State::resumed:
      _controller->resume();
      break;
  }
}

// Always refuses the stack's own back step. It walks back through the page's history when it can,
// and otherwise leaves through _handleBackToHome. Without a controller it does nothing.
bool InAppWebViewScreen::handleBackRequest() {
  if (!_controller) return false;
  if (_controller->canGoBack()) {
    _controller->goBack();
    return false;
  }
  _handleBackToHome();
  return false;
}

// A reporting screen hands the email (empty when there is none) to whoever listens. Otherwise the
// screen pops itself only while it is on top, so a screen that is already covered or removed is
// not popped.
void InAppWebViewScreen::_handleBackToHome(const std::optional<QString> &email) {
  if (_reportsBackToHome) {
    emit backToHomeRequested(email.value_or(QString()));
    return;
  }
  ScreenStack *s = stack();
  if (s && s->top() == this) s->pop();
}

// Failures are only logged. The constructor starts this without waiting for it.
QCoro::Task<> InAppWebViewScreen::_initializePermissions() {
  // The answer changes nothing: a desktop lets the user's own programs write their files.
  try {
    co_await _requestStoragePermission();
  } catch (const std::exception &e) {
    console::line(QStringLiteral("Storage permission request failed: ") +
                  QString::fromUtf8(e.what()));
  }
}

// A caller that arrives while a request is running polls every 100 ms until it ends, then reads
// the status without asking again. For example, two downloads started together ask the platform
// once. If the screen goes away during the wait, the answer is false.
QCoro::Task<bool> InAppWebViewScreen::_requestStoragePermission() {
  QPointer<InAppWebViewScreen> self(this);
  if (_permissionRequestInProgress) {
    console::line(QStringLiteral("Permission request already in progress, waiting..."));
    while (self && _permissionRequestInProgress)
      co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (!self) co_return false;
    co_return co_await _checkStoragePermission();
  }
  _permissionRequestInProgress = true;
  // Anything but granted counts as refused. The flag is cleared on both the throwing and the
  // normal path; otherwise waiting callers would poll forever.
  PermissionStatus status = PermissionStatus::denied;
  try {
    status = co_await Platform::permissions().requestStorage();
  } catch (...) {
    if (self) _permissionRequestInProgress = false;
    throw;
  }
  if (self) _permissionRequestInProgress = false;
  co_return status == PermissionStatus::granted;
}

// Returns true only for a granted status.
QCoro::Task<bool> InAppWebViewScreen::_checkStoragePermission() {
  const PermissionStatus status = co_await Platform::permissions().storageStatus();
  co_return status == PermissionStatus::granted;
}
