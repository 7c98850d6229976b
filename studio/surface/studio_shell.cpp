#include "studio/surface/studio_shell.h"

#include "studio/config/studio_diagnostics.h"
#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_dialogs.h"
#include "studio/phone/send_to_phone.h"
#include "studio/sidebar/account_button.h"
#include "studio/sidebar/account_menu_card.h"
#include "studio/sidebar/send_to_phone_button.h"
#include "studio/sidebar/sidebar_geometry.h"
#include "studio/splash/splash_view.h"
#include "studio/web/auth_popup.h"
#include "studio/web/browser_panel.h"
#include "studio/web/main_web_view.h"
#include "studio/web/popup_sinks.h"
#include "studio/web/studio_web_settings.h"
#include "ui/modal_layer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <utility>
#include <QWindow>

namespace {

const QStringList layerOrder = {
    QStringLiteral("main"), QStringLiteral("sinks"),      QStringLiteral("panel"),
    QStringLiteral("send"), QStringLiteral("account"),    QStringLiteral("menu-barrier"),
    QStringLiteral("menu"), QStringLiteral("collecting"), QStringLiteral("splash")};

// The studio's own parts of the layers the shell does not draw itself.
QHash<QString, StudioShell::LayerFactory> builtInFactories() {
  return {
      {QStringLiteral("panel"),
       [](StudioController *c, QWidget *parent) -> QWidget * {
         return new BrowserPanel(c, parent);
       }},
      {QStringLiteral("send"),
       [](StudioController *c, QWidget *parent) -> QWidget * {
         QPointer<QWidget> shell(parent);
         QPointer<StudioController> controller(c);
         return new SendToPhoneButton(
             c->pageScale,
             [shell, controller] {
               if (shell && controller) openSendToPhone(shell, controller);
             },
             parent);
       }},
      {QStringLiteral("account"),
       [](StudioController *c, QWidget *parent) -> QWidget * {
         QPointer<StudioController> controller(c);
         return new AccountButton(
             c->pageScale,
             [controller] {
               if (controller) controller->setAccountMenuOpen(!controller->accountMenuOpen);
             },
             parent);
       }},
      {QStringLiteral("menu"),
       [](StudioController *c, QWidget *parent) -> QWidget * {
         QPointer<StudioController> controller(c);
         return new AccountMenuCard(
             [controller] {
               if (controller) controller->switchGoogleAccount();
             },
             parent);
       }},
  };
}

QHash<QString, StudioShell::LayerFactory> &factories() {
  static QHash<QString, StudioShell::LayerFactory> f = builtInFactories();
  return f;
}

StudioShell::PopupFactory &popupFactory() {
  static StudioShell::PopupFactory f = [](StudioController *c, const PopupRequest &request,
                                          QWidget *shell) { showAuthPopup(shell, c, request); };
  return f;
}

// A layer that takes every pointer event and does nothing with it.
class Blocker : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent *e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
  void wheelEvent(QWheelEvent *e) override { e->accept(); }
};

}  // namespace

void StudioShell::setLayerFactory(const QString &layer, LayerFactory factory) {
  if (factory)
    factories().insert(layer, std::move(factory));
  else if (const auto builtIn = builtInFactories(); builtIn.contains(layer))
    factories().insert(layer, builtIn.value(layer));
  else
    factories().remove(layer);
}

void StudioShell::setPopupFactory(PopupFactory factory) { popupFactory() = std::move(factory); }

bool StudioShell::sidebarFits(double height, double scale) {
  return SidebarGeometry(height, scale).fits;
}

StudioShell::StudioShell(StudioController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("studio-shell"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPointer<StudioShell> self(this);
  controller->hostContext = [self]() -> QWidget * {
    if (!self || !self->isVisible() || !self->window()->isVisible()) return nullptr;
    return self.data();
  };
  controller->onPopup = [self](const PopupRequest &request) {
    if (self && self->isVisible() && popupFactory()) {
      popupFactory()(self->_controller, request, self);
      return;
    }
    web::WindowRegistry::instance().release(request.request.windowId);
  };
  connect(controller, &StudioController::changed, this, &StudioShell::sync);
  qApp->installEventFilter(this);
  sync();
}

StudioShell::~StudioShell() {
  qApp->removeEventFilter(this);
  if (_controller) {
    _controller->hostContext = nullptr;
    _controller->onPopup = nullptr;
  }
}

QWidget *StudioShell::layer(const QString &name) const { return _layers.value(name).data(); }

MainWebView *StudioShell::mainWebView() const {
  return qobject_cast<MainWebView *>(layer(QStringLiteral("main")));
}

SplashView *StudioShell::splashView() const {
  return qobject_cast<SplashView *>(layer(QStringLiteral("splash")));
}

QWidget *StudioShell::ensure(const QString &name, const std::function<QWidget *()> &make) {
  QWidget *w = _layers.value(name).data();
  if (!w) {
    w = make();
    if (!w) return nullptr;
    w->setObjectName(name);
    _layers.insert(name, w);
    w->show();
  }
  return w;
}

void StudioShell::drop(const QString &name) {
  if (QWidget *w = _layers.take(name).data()) w->deleteLater();
}

void StudioShell::sync() {
  StudioController *c = _controller;
  if (!c) return;
  const double s = c->pageScale;

  if (c->ready) {
    ensure(QStringLiteral("main"), [this, c] {
      auto *main = new MainWebView(c, this);
      meterSplashDuringLoad(main);
      return main;
    });
    ensure(QStringLiteral("sinks"), [this, c] { return new PopupSinks(c, this); });
  }

  if (c->panelMounted && factories().contains(QStringLiteral("panel"))) {
    QWidget *panel = ensure(QStringLiteral("panel"), [this, c] {
      return factories().value(QStringLiteral("panel"))(c, this);
    });
    // A hidden panel stays alive (and paused) but is neither painted nor clickable.
    if (panel) panel->setVisible(c->panelVisible);
  }

  const bool controls = !c->splashVisible && c->mainOnGemini() && sidebarFits(height(), s);
  for (const QString &name : {QStringLiteral("send"), QStringLiteral("account")}) {
    const bool wanted =
        controls && factories().contains(name) && (name == u"send" || !c->embeddedUrl.has_value());
    if (wanted) {
      QWidget *w = ensure(name, [this, c, name] { return factories().value(name)(c, this); });
      if (auto *button = qobject_cast<SidebarButton *>(w)) button->setScale(s);
    } else {
      drop(name);
    }
  }

  const bool menu = c->accountMenuOpen && !c->splashVisible;
  if (menu) {
    ensure(QStringLiteral("menu-barrier"), [this] {
      auto *barrier = new Blocker(this);
      return barrier;
    });
    if (factories().contains(QStringLiteral("menu")))
      ensure(QStringLiteral("menu"),
             [this, c] { return factories().value(QStringLiteral("menu"))(c, this); });
  } else {
    drop(QStringLiteral("menu-barrier"));
    drop(QStringLiteral("menu"));
  }

  if (c->collectingImages || c->preparingSendToPhone) {
    ensure(QStringLiteral("collecting"), [this] {
      auto *blocker = new Blocker(this);
      blocker->setCursor(Qt::WaitCursor);
      return blocker;
    });
  } else {
    drop(QStringLiteral("collecting"));
  }

  if (c->splashVisible) {
    auto *splash = static_cast<SplashView *>(ensure(QStringLiteral("splash"), [this] {
      auto *view = new SplashView(this);
      // The splash covers the shell, so its first picture is the studio's first frame.
      connect(view, &SplashView::firstFramePainted, this, &StudioShell::onFirstFrame);
      return view;
    }));
    splash->setStatus(c->splashStatus);
  } else {
    drop(QStringLiteral("splash"));
  }

  place();
  for (const QString &name : layerOrder)
    if (QWidget *w = layer(name)) w->raise();
  update();

  // After the frame: tell the controller the window's pixel ratio.
  QPointer<StudioShell> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->_controller) self->_controller->setHostDpr(self->devicePixelRatioF());
  });
}

void StudioShell::place() {
  StudioController *c = _controller;
  if (!c) return;
  const double s = c->pageScale;
  const QRect all = rect();
  for (const QString &name :
       {QStringLiteral("main"), QStringLiteral("sinks"), QStringLiteral("menu-barrier"),
        QStringLiteral("collecting"), QStringLiteral("splash")})
    if (QWidget *w = layer(name)) w->setGeometry(all);
  const SidebarGeometry sidebar(height(), s);
  const int strip = qRound(sidebar.stripWidth());
  if (QWidget *panel = layer(QStringLiteral("panel")))
    panel->setGeometry(QRect(strip, 0, std::max(0, width() - strip), height()));
  if (QWidget *send = layer(QStringLiteral("send")))
    send->setGeometry(sidebar.sendButton().toRect());
  if (QWidget *account = layer(QStringLiteral("account")))
    account->setGeometry(sidebar.accountButton().toRect());
  // The menu opens against the account key's place, whether the key is drawn or not.
  if (QWidget *menu = layer(QStringLiteral("menu")))
    menu->setGeometry(
        AccountMenuCard::place(size(), sidebar.accountButton(), menu->sizeHint()).toRect());
}

void StudioShell::resizeEvent(QResizeEvent *) { sync(); }

void StudioShell::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  onFirstFrame();
}

void StudioShell::meterSplashDuringLoad(MainWebView *main) {
  web::WebViewHandle *handle = main->browserView()->handle();
  connect(handle, &web::WebViewHandle::loadStarted, this, [this] {
    if (const SplashView *splash = splashView())
      _splashAtLoadStart = SplashMark{splash->elapsedSeconds(), splash->framesPainted()};
  });
  connect(handle, &web::WebViewHandle::loadStopped, this, [this] {
    const SplashView *splash = splashView();
    const std::optional<SplashMark> start = std::exchange(_splashAtLoadStart, std::nullopt);
    if (!splash || !start || !_controller) return;
    // How smoothly the splash played while the page loaded beneath it.
    const double seconds = splash->elapsedSeconds() - start->seconds;
    const qint64 frames = splash->framesPainted() - start->frames;
    if (seconds <= 0) return;
    _controller->diagnostics->log(
        QStringLiteral("splash %1 frames in %2 ms of page load, %3 per second")
            .arg(frames)
            .arg(qRound(seconds * 1000))
            .arg(frames / seconds, 0, 'f', 1));
  });
}

void StudioShell::onFirstFrame() {
  if (_firstFramePainted || !_controller) return;
  _firstFramePainted = true;
  _controller->diagnostics->log(QStringLiteral("first frame"));
  emit firstFramePainted();
}

bool StudioShell::onBackRequested() {
  StudioController *c = _controller;
  if (!c) return false;
  if (c->embeddedUrl) return false;                 // the home screen decides
  if (ModalLayer::topmost(window())) return false;  // the dialog on top takes the back request
  if (!c->panelVisible && !c->accountMenuOpen) return false;
  actOnRefusedBack();
  return true;
}

void StudioShell::actOnRefusedBack() {
  StudioController *c = _controller;
  if (!c) return;
  if (c->accountMenuOpen) {
    c->setAccountMenuOpen(false);
  } else if (c->panelVisible) {
    if (c->panelCanGoBack)
      c->panelBack();
    else
      c->hidePanel();
  }
}

bool StudioShell::handleKey(QKeyEvent *event) {
  StudioController *c = _controller;
  if (!c || !c->active || event->type() != QEvent::KeyPress) return false;
  QString name;
  switch (event->key()) {
    case Qt::Key_Escape:
      // Escape belongs to a dialog over the studio (the studio's or the toolkit's), not the panel.
      if (!c->panelVisible || ModalLayer::topmost(window())) return false;
      name = QStringLiteral("esc");
      break;
    case Qt::Key_F5:
      name = QStringLiteral("f5");
      break;
    case Qt::Key_F11:
      name = QStringLiteral("f11");
      break;
    case Qt::Key_Home:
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
  if (watched == layer(QStringLiteral("menu-barrier"))) {
    c->setAccountMenuOpen(false);
    return;
  }
  MainWebView *main = mainWebView();
  auto *widget = qobject_cast<QWidget *>(watched);
  if (!main || !widget || (widget != main && !main->isAncestorOf(widget))) return;
  // A press on the page moves the keyboard away from the panel; one in the page's own sidebar
  // strip closes the panel.
  c->setPanelFocused(false);
  const QPointF at = main->mapFromGlobal(event->globalPosition());
  if (c->panelVisible && at.x() < SidebarGeometry::sidebarWidth * c->pageScale) c->hidePanel();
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
      if (mouse->button() == Qt::BackButton && qobject_cast<QWidget *>(watched) &&
          static_cast<QWidget *>(watched)->window() == window() && onBackRequested())
        return true;
      handlePress(watched, mouse);
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}
