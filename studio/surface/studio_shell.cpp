/*
 * Builds the studio window as a stack of child layers that follow StudioController state. Each
 * show* method creates or drops its layer from the controller's current values, then restack()
 * sizes every layer through place() and raises them in a fixed order, so the splash covers
 * everything. The wire overloads connect the web view handles, toolbar, popup sinks and auth
 * popups to the controller, and push their current state. An application-wide event filter sends
 * this window's key presses, back-button presses and page presses to the controller. The shell
 * also logs its first frame and the splash frame rate during page load.
 */
#include "studio/surface/studio_shell.h"

#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_diagnostics.h"
#include "studio/phone/send_to_phone.h"
#include "studio/sidebar/account_button.h"
#include "studio/sidebar/account_menu_card.h"
#include "studio/sidebar/send_to_phone_button.h"
#include "studio/sidebar/sidebar_geometry.h"
#include "studio/splash/splash_view.h"
#include "studio/web/auth_popup.h"
#include "studio/web/browser_panel.h"
#include "studio/web/kept_pictures_notice.h"
#include "studio/web/main_web_view.h"
#include "studio/web/panel_toolbar.h"
#include "studio/web/popup_sinks.h"
#include "ui/modal_layer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <utility>

namespace {

// A layer that takes every pointer event and does nothing with it.
class Blocker : public QWidget {
 public:
  // The blocker shows itself at once because children added to a visible parent stay hidden
  // otherwise; place() gives it the full geometry.
  explicit Blocker(const QString &name, QWidget *parent) : QWidget(parent) {
    setObjectName(name);
    show();
  }

 protected:
  // Accepting presses keeps them from propagating to the shell.
  void mousePressEvent(QMouseEvent *e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
  void wheelEvent(QWheelEvent *e) override { e->accept(); }
};

// An empty URL becomes nullopt, so the controller gets "no URL" rather than an empty string.
std::optional<QString> text(const QUrl &url) {
  if (url.isEmpty()) return std::nullopt;
  return url.toString();
}

template <typename T>
void drop(QPointer<T> &layer) {
  // deleteLater defers deletion, so a layer whose own signal led here is not destroyed mid-signal.
  // The pointer is cleared at once, so a later show* call can build a new layer.
  if (layer) layer->deleteLater();
  layer = nullptr;
}

// Shows a freshly made layer under its name.
template <typename T>
T *named(T *widget, const QString &name) {
  // Qt leaves children created under an already shown parent hidden, so each layer is shown here.
  widget->setObjectName(name);
  widget->show();
  return widget;
}

}  // namespace

bool StudioShell::sidebarFits(double height, double scale) {
  return SidebarGeometry(height, scale).fits;
}

// ---------------------------------------------------------------- wiring

void StudioShell::wire(StudioController *c, MainWebView *main) {
  web::WebViewHandle *h = main->handle();
  QObject::connect(h, &web::WebViewHandle::loadStarted, c,
                   [c](const QUrl &url) { c->onMainLoadStart(text(url)); });
  QObject::connect(h, &web::WebViewHandle::loadStopped, c,
                   [c](const QUrl &url) { c->onMainLoadStop(text(url)); });
  QObject::connect(h, &web::WebViewHandle::historyChanged, c,
                   [c](const QUrl &url) { c->onMainHistory(text(url)); });
  // Downloads from the main page go to saveDownload, while the panel and popups use
  // saveSideDownload.
  QObject::connect(h, &web::WebViewHandle::downloadStarting, c, &StudioController::saveDownload);
  // A renderer that stopped answering is the controller's liveness probe's to judge: a page busy
  // for a while is not ended for it.
  QObject::connect(h, &web::WebViewHandle::rendererGone, c, &StudioController::onMainRendererGone);
  // The controller hears the page (its messages and its windows) itself.
  c->onMainCreated(h);
}

void StudioShell::wire(StudioController *c, BrowserPanel *panel) {
  PanelToolbar *bar = panel->toolbar();
  QObject::connect(bar, &PanelToolbar::backRequested, c, &StudioController::panelBack);
  QObject::connect(bar, &PanelToolbar::forwardRequested, c, &StudioController::panelForward);
  QObject::connect(bar, &PanelToolbar::reloadRequested, c, &StudioController::panelReload);
  QObject::connect(bar, &PanelToolbar::closeRequested, c, &StudioController::hidePanel);
  QObject::connect(c, &StudioController::panelTitleChanged, bar, &PanelToolbar::setTitle);
  QObject::connect(c, &StudioController::panelCanGoBackChanged, bar, &PanelToolbar::setCanGoBack);
  // Signals carry only changes, so the toolbar gets the current title and back state now.
  bar->setTitle(c->panelTitle().value_or(QString()));
  bar->setCanGoBack(c->panelCanGoBack());
  QObject::connect(panel, &BrowserPanel::pressed, c, [c] { c->setPanelFocused(true); });

  web::WebViewHandle *h = panel->browserView()->handle();
  QObject::connect(h, &web::WebViewHandle::titleChanged, c,
                   [c](const QString &title) { c->onPanelState(title); });
  QObject::connect(h, &web::WebViewHandle::loadStopped, c, [c] { c->onPanelState(); });
  QObject::connect(h, &web::WebViewHandle::historyChanged, c, [c] { c->onPanelState(); });
  QObject::connect(h, &web::WebViewHandle::downloadOffered, c, &StudioController::saveSideDownload);
  QObject::connect(h, &web::WebViewHandle::rendererGone, c, &StudioController::onPanelRendererGone);
  // The initial URL is loaded before onPanelCreated hands the handle over.
  if (c->panelInitialUrl()) h->loadUrl(QUrl(*c->panelInitialUrl()));
  c->onPanelCreated(h);
}

void StudioShell::wire(StudioController *c, PopupSinks *sinks) {
  QObject::connect(c, &StudioController::windowSunk, sinks, &PopupSinks::sink);
  QObject::connect(sinks, &PopupSinks::released, c, &StudioController::releaseSinkWindow);
  // Windows the controller sank before this layer existed are replayed into it.
  for (const int id : c->sinkWindows()) sinks->sink(id);
}

void StudioShell::wire(StudioController *c, AuthPopup *popup) {
  QObject::connect(popup, &AuthPopup::sinkRequested, c, &StudioController::sinkWindow);
  QObject::connect(popup, &AuthPopup::downloadOffered, c, &StudioController::saveSideDownload);
}

// ---------------------------------------------------------------- the shell

StudioShell::StudioShell(StudioController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("studio-shell"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  StudioController *c = controller;
  c->setDialogHost(this);
  connect(c, &StudioController::readyChanged, this, &StudioShell::showPage);
  // While the splash shows, the controls, the kept notice and the menu are all withheld, so each
  // is re-evaluated when the splash visibility changes.
  connect(c, &StudioController::splashVisibleChanged, this, [this] {
    showSplash();
    showControls();
    showKept();
    showMenu();
  });
  connect(c, &StudioController::keptBeforeReloadChanged, this, &StudioShell::showKept);
  connect(c, &StudioController::splashStatusChanged, this, &StudioShell::showSplash);
  connect(c, &StudioController::panelMountedChanged, this, &StudioShell::showPanel);
  connect(c, &StudioController::panelVisibleChanged, this, &StudioShell::showPanel);
  connect(c, &StudioController::currentMainUrlChanged, this, &StudioShell::showControls);
  connect(c, &StudioController::pageScaleChanged, this, &StudioShell::showControls);
  connect(c, &StudioController::accountMenuOpenChanged, this, &StudioShell::showMenu);
  connect(c, &StudioController::collectingImagesChanged, this, &StudioShell::showBusy);
  connect(c, &StudioController::preparingSendToPhoneChanged, this, &StudioShell::showBusy);
  connect(c, &StudioController::signInPopupRequested, this, &StudioShell::showSignInPopup);
  // The filter is application-wide so that presses and keys aimed at any child, including web
  // views, pass through eventFilter first; the destructor removes it.
  qApp->installEventFilter(this);
  // The controller may already be ready or have a panel, so every layer is brought to its current
  // state once.
  showPage();
  showPanel();
  showControls();
  showMenu();
  showBusy();
  showSplash();
}

StudioShell::~StudioShell() { qApp->removeEventFilter(this); }

// Only the ten fixed names are known; an unknown name, or a layer not made yet, gives nullptr.
QWidget *StudioShell::layer(const QString &name) const {
  const std::pair<const char *, QWidget *> layers[] = {{"main", _main},
                                                       {"sinks", _sinks},
                                                       {"panel", _panel},
                                                       {"send", _send},
                                                       {"account", _account},
                                                       {"kept", _kept},
                                                       {"menu-barrier", _menuBarrier},
                                                       {"menu", _menu},
                                                       {"collecting", _collecting},
                                                       {"splash", _splash}};
  for (const auto &[layerName, widget] : layers)
    if (name == QLatin1String(layerName)) return widget;
  return nullptr;
}

MainWebView *StudioShell::mainWebView() const { return _main; }

SplashView *StudioShell::splashView() const { return _splash; }

void StudioShell::showPage() {
  StudioController *c = _controller;
  // The main view is made at most once, and only after the controller is ready.
  if (!c || !c->ready() || _main) return;
  _main = named(
      new MainWebView(c->scripts() ? c->scripts()->forMainView() : QList<web::UserScript>{}, this),
      QStringLiteral("main"));
  wire(c, _main);
  // The frame-rate hooks go on before any load can start.
  meterSplashDuringLoad(_main);
  _sinks = named(new PopupSinks(this), QStringLiteral("sinks"));
  wire(c, _sinks);
  showControls();
  restack();
}

void StudioShell::showPanel() {
  StudioController *c = _controller;
  // Without a mount this returns early, leaving any existing panel as it is.
  if (!c || !c->panelMounted()) return;
  if (!_panel) {
    _panel = named(
        new BrowserPanel(c->scripts() ? c->scripts()->forPanel() : QList<web::UserScript>{}, this),
        QStringLiteral("panel"));
    wire(c, _panel.data());
  }
  // A hidden panel stays alive (and paused) but is neither painted nor clickable.
  _panel->setVisible(c->panelVisible());
  restack();
}

void StudioShell::showControls() {
  StudioController *c = _controller;
  if (!c) return;
  const double s = c->pageScale();
  // The sidebar buttons appear only when the splash is gone, the main page is on Gemini and the
  // sidebar fits the current height at this scale.
  const bool controls = !c->splashVisible() && c->mainOnGemini() && sidebarFits(height(), s);
  if (controls && !_send) {
    _send = named(new SendToPhoneButton(s, this), QStringLiteral("send"));
    connect(_send, &SendToPhoneButton::clicked, this, &StudioShell::openSendToPhone);
  }
  // The account key belongs to the standalone studio; the home screen has its own account.
  if (controls && !c->embeddedUrl() && !_account) {
    _account = named(new AccountButton(s, this), QStringLiteral("account"));
    connect(_account, &AccountButton::clicked, c, &StudioController::toggleAccountMenu);
  }
  // Both buttons go together whenever the conditions fail.
  if (!controls) {
    drop(_send);
    drop(_account);
  }
  // Rescaling on every call lets pageScale changes reach buttons that already exist.
  if (_send) _send->setScale(s);
  if (_account) _account->setScale(s);
  restack();
}

void StudioShell::showMenu() {
  StudioController *c = _controller;
  if (!c) return;
  // The barrier under the card catches presses outside it; handlePress turns such a press into
  // closing the menu.
  if (c->accountMenuOpen() && !c->splashVisible()) {
    if (!_menuBarrier) _menuBarrier = new Blocker(QStringLiteral("menu-barrier"), this);
    if (!_menu) {
      _menu = named(new AccountMenuCard(this), QStringLiteral("menu"));
      connect(_menu, &AccountMenuCard::switchAccountRequested, c,
              &StudioController::switchGoogleAccount);
    }
  } else {
    drop(_menuBarrier);
    drop(_menu);
  }
  restack();
}

void StudioShell::showBusy() {
  StudioController *c = _controller;
  if (!c) return;
  // One wait-cursor blocker covers both busy states and is dropped only when neither holds.
  if (c->collectingImages() || c->preparingSendToPhone()) {
    if (!_collecting) {
      _collecting = new Blocker(QStringLiteral("collecting"), this);
      _collecting->setCursor(Qt::WaitCursor);
    }
  } else {
    drop(_collecting);
  }
  restack();
}

void StudioShell::showKept() {
  StudioController *c = _controller;
  if (!c) return;
  // Offered once the page is back on screen.
  if (c->keptBeforeReload().isEmpty() || c->splashVisible()) {
    drop(_kept);
  } else {
    if (!_kept) {
      _kept = named(new KeptPicturesNotice(this), QStringLiteral("kept"));
      connect(_kept, &KeptPicturesNotice::showRequested, c, &StudioController::showKeptPictures);
      connect(_kept, &KeptPicturesNotice::saveAllRequested, c, &StudioController::saveKeptPictures);
      connect(_kept, &KeptPicturesNotice::closeRequested, c, &StudioController::closeKeptPictures);
    }
    // The count is refreshed on every call while the notice stays up.
    _kept->setCount(int(c->keptBeforeReload().size()));
  }
  restack();
}

void StudioShell::showSplash() {
  StudioController *c = _controller;
  if (!c) return;
  if (!c->splashVisible()) {
    drop(_splash);
  } else {
    if (!_splash) {
      _splash = named(new SplashView(this), QStringLiteral("splash"));
      // The splash covers the shell, so its first picture is the studio's first frame.
      connect(_splash, &SplashView::firstFramePainted, this, &StudioShell::onFirstFrame);
    }
    // The status is pushed on every call; setStatus ignores an unchanged value.
    _splash->setStatus(c->splashStatus());
  }
  restack();
}

void StudioShell::restack() {
  place();
  // Raising in this order leaves the last layer on top, so the splash covers everything, and the
  // busy blocker sits above the menu.
  for (QWidget *w :
       {static_cast<QWidget *>(_main), static_cast<QWidget *>(_sinks),
        static_cast<QWidget *>(_panel), static_cast<QWidget *>(_send),
        static_cast<QWidget *>(_account), static_cast<QWidget *>(_kept), _menuBarrier.data(),
        static_cast<QWidget *>(_menu), _collecting.data(), static_cast<QWidget *>(_splash)})
    if (w) w->raise();
  update();
  // After the frame: tell the controller the window's pixel ratio.
  QPointer<StudioShell> self(this);
  QTimer::singleShot(0, this, [self] {
    // The shell or its controller may be gone by the time this runs, so both are checked.
    if (self && self->_controller) self->_controller->setHostDpr(self->devicePixelRatioF());
  });
}

void StudioShell::place() {
  StudioController *c = _controller;
  if (!c) return;
  const QRect all = rect();
  // These layers always cover the whole shell.
  for (QWidget *w : {static_cast<QWidget *>(_main), static_cast<QWidget *>(_sinks),
                     _menuBarrier.data(), _collecting.data(), static_cast<QWidget *>(_splash)})
    if (w) w->setGeometry(all);
  const SidebarGeometry sidebar(height(), c->pageScale());
  const int strip = qRound(sidebar.stripWidth());
  // The panel fills what lies right of the sidebar strip, clamped to zero width. For example,
  // width 1000 with a 72 px strip gives a 928 px panel at x = 72.
  if (_panel) _panel->setGeometry(QRect(strip, 0, std::max(0, width() - strip), height()));
  if (_send) _send->setGeometry(sidebar.sendButton().toRect());
  if (_account) _account->setGeometry(sidebar.accountButton().toRect());
  if (_kept) {
    // The notice is limited to the width minus a 24 px margin on each side, centred, with its
    // bottom 24 px above the shell's.
    const QSize size = _kept->sizeHint().boundedTo(QSize(std::max(0, width() - 2 * 24), height()));
    _kept->setGeometry(
        QRect(QPoint((width() - size.width()) / 2, height() - size.height() - 24), size));
  }
  // The menu opens against the account key's place, whether the key is drawn or not.
  if (_menu)
    _menu->setGeometry(
        AccountMenuCard::place(size(), sidebar.accountButton(), _menu->sizeHint()).toRect());
}

// Whether the sidebar fits depends on height, and showControls also restacks, so every layer is
// placed again.
void StudioShell::resizeEvent(QResizeEvent *) { showControls(); }

void StudioShell::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  // The shell's own paint also counts, so whichever paints first, the shell or the splash,
  // triggers the single log.
  onFirstFrame();
}

void StudioShell::showSignInPopup(const web::NewWindowRequest &request) {
  StudioController *c = _controller;
  // With no controller, or a hidden shell, the requested window is released rather than left held.
  if (!c || !isVisible()) {
    web::WindowRegistry::instance().release(request.windowId);
    return;
  }
  auto *popup = new AuthPopup(request);
  wire(c, popup);
  showAuthPopup(this, popup);
}

void StudioShell::openSendToPhone() {
  if (_controller) ::openSendToPhone(this, _controller->phoneFeed());
}

void StudioShell::meterSplashDuringLoad(MainWebView *main) {
  web::WebViewHandle *handle = main->handle();
  connect(handle, &web::WebViewHandle::loadStarted, this, [this] {
    if (const SplashView *splash = splashView())
      _splashAtLoadStart = SplashMark{splash->elapsedSeconds(), splash->framesPainted()};
  });
  connect(handle, &web::WebViewHandle::loadStopped, this, [this] {
    const SplashView *splash = splashView();
    // exchange clears the mark, so each load start pairs with at most one stop, and a stop without
    // a start logs nothing.
    const std::optional<SplashMark> start = std::exchange(_splashAtLoadStart, std::nullopt);
    if (!splash || !start || !_controller) return;
    // How smoothly the splash played while the page loaded beneath it.
    const double seconds = splash->elapsedSeconds() - start->seconds;
    const qint64 frames = splash->framesPainted() - start->frames;
    // A frozen or unchanged splash clock gives zero seconds, which would divide by zero below. For
    // example, 84 frames in 1.4 s logs "84 frames in 1400 ms of page load, 60.0 per second".
    if (seconds <= 0) return;
    _controller->diagnostics()->log(
        QStringLiteral("splash %1 frames in %2 ms of page load, %3 per second")
            .arg(frames)
            .arg(qRound(seconds * 1000))
            .arg(frames / seconds, 0, 'f', 1));
  });
}

void StudioShell::onFirstFrame() {
  // The flag makes the log and the signal happen once per shell.
  if (_firstFramePainted || !_controller) return;
  _firstFramePainted = true;
  _controller->diagnostics()->log(QStringLiteral("first frame"));
  emit firstFramePainted();
}

// ---------------------------------------------------------------- back, keys and presses

bool StudioShell::onBackRequested() {
  StudioController *c = _controller;
  if (!c) return false;
  if (c->embeddedUrl()) return false;               // the home screen decides
  if (ModalLayer::topmost(window())) return false;  // the dialog on top takes the back request
  // With neither the panel nor the menu open, back is left to others.
  if (!c->panelVisible() && !c->accountMenuOpen()) return false;
  actOnRefusedBack();
  return true;
}

void StudioShell::actOnRefusedBack() {
  StudioController *c = _controller;
  if (!c) return;
  // An open menu takes the back request before the panel does.
  if (c->accountMenuOpen()) {
    c->setAccountMenuOpen(false);
  } else if (c->panelVisible()) {
    if (c->panelCanGoBack())
      c->panelBack();
    else
      c->hidePanel();
  }
}

bool StudioShell::handleKey(QKeyEvent *event) {
  StudioController *c = _controller;
  // Only key presses count, and only while the controller is active.
  if (!c || !c->active() || event->type() != QEvent::KeyPress) return false;
  QString name;
  switch (event->key()) {
    case Qt::Key_Escape:
      // Escape belongs to a dialog over the studio (the studio's or the toolkit's), not the panel.
      if (!c->panelVisible() || ModalLayer::topmost(window())) return false;
      name = QStringLiteral("esc");
      break;
    case Qt::Key_F5:
      name = QStringLiteral("f5");
      break;
    case Qt::Key_F11:
      name = QStringLiteral("f11");
      break;
    case Qt::Key_Home:
      // Home alone passes through; only Ctrl+Home becomes a shortcut.
      if (!(event->modifiers() & Qt::ControlModifier)) return false;
      name = QStringLiteral("home");
      break;
    default:
      return false;
  }
  c->handleShortcut(name, KeySource::native);
  event->accept();
  return true;
}

void StudioShell::handlePress(QObject *watched, QMouseEvent *event) {
  StudioController *c = _controller;
  if (!c) return;
  // A press on the barrier only closes the menu.
  if (_menuBarrier && watched == _menuBarrier) {
    c->setAccountMenuOpen(false);
    return;
  }
  MainWebView *main = _main;
  auto *widget = qobject_cast<QWidget *>(watched);
  // Only presses on the main view or its descendants go further.
  if (!main || !widget || (widget != main && !main->isAncestorOf(widget))) return;
  // A press on the page moves the keyboard away from the panel; one in the page's own sidebar
  // strip closes the panel.
  c->setPanelFocused(false);
  const QPointF at = main->mapFromGlobal(event->globalPosition());
  // The x coordinate is in main-view pixels, so the sidebar width is scaled by the page scale
  // before comparing.
  if (c->panelVisible() && at.x() < SidebarGeometry::sidebarWidth * c->pageScale()) c->hidePanel();
}

bool StudioShell::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto *widget = qobject_cast<QWidget *>(watched);
      // Keys of this window only, once per event (the first receiver).
      if (widget && widget->window() == window() && isVisible() &&
          handleKey(static_cast<QKeyEvent *>(event)))
        return true;
      break;
    }
    case QEvent::MouseButtonPress: {
      auto *mouse = static_cast<QMouseEvent *>(event);
      // A back-button press that onBackRequested takes is consumed; any other press goes on to
      // handlePress and then to its target.
      if (mouse->button() == Qt::BackButton && qobject_cast<QWidget *>(watched) &&
          static_cast<QWidget *>(watched)->window() == window() && onBackRequested())
        return true;
      handlePress(watched, mouse);
      break;
    }
    default:
      break;
  }
  // Events not consumed here go on to their normal receiver.
  return QWidget::eventFilter(watched, event);
}
