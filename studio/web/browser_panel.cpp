#include "studio/web/browser_panel.h"

#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"
#include "studio/app/studio_controller.h"
#include "studio/web/panel_toolbar.h"
#include "studio/web/studio_page.h"
#include "studio/web/studio_web_settings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

BrowserPanel::BrowserPanel(StudioController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("browser-panel"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _toolbar = new PanelToolbar(controller, this);
  layout->addWidget(_toolbar);

  web::BrowserView::Options options;
  options.settings = studioWebSettings(true);
  options.makePage = [](const web::BrowserSettings &settings, QObject *parent) {
    return new StudioPage(StudioPage::Sender::panel, settings, parent);
  };
  if (controller->scripts) options.scripts = controller->scripts->forPanel();
  _view = new web::BrowserView(options, this);
  layout->addWidget(_view, 1);

  web::WebViewHandle *h = _view->handle();
  connect(h, &web::WebViewHandle::titleChanged, controller,
          [controller](const QString &title) { controller->onPanelState(title); });
  connect(h, &web::WebViewHandle::loadStopped, controller,
          [controller] { controller->onPanelState(); });
  connect(h, &web::WebViewHandle::historyChanged, controller,
          [controller] { controller->onPanelState(); });
  connect(h, &web::WebViewHandle::createWindowRequested, controller,
          [controller](const web::NewWindowRequest &request) {
            const int id = request.windowId;
            controller->onPanelCreateWindow(request).then([id](bool taken) {
              if (!taken) web::WindowRegistry::instance().release(id);
            });
          });
  connect(h, &web::WebViewHandle::downloadStarting, controller,
          [controller](const web::DownloadStart &d) { controller->saveDownload(d); });
  connect(h, &web::WebViewHandle::rendererGone, controller,
          [controller] { controller->onPanelRendererGone(); });
  // A page that stopped answering in the panel is not worth waiting for.
  connect(h, &web::WebViewHandle::rendererUnresponsive, h, [h] { h->terminateRenderer(); });

  qApp->installEventFilter(this);
  if (controller->panelInitialUrl) h->loadUrl(QUrl(*controller->panelInitialUrl));
  controller->onPanelCreated(h);
}

BrowserPanel::~BrowserPanel() { qApp->removeEventFilter(this); }

bool BrowserPanel::eventFilter(QObject *watched, QEvent *event) {
  // A press anywhere in the panel gives it the next shortcut key, before the page sees the press.
  if (event->type() == QEvent::MouseButtonPress && _controller) {
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && (widget == this || isAncestorOf(widget))) _controller->setPanelFocused(true);
  }
  return QWidget::eventFilter(watched, event);
}

void BrowserPanel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
}
