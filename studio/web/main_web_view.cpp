#include "studio/web/main_web_view.h"

#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"
#include "studio/app/studio_controller.h"
#include "studio/web/studio_page.h"
#include "studio/web/studio_web_settings.h"

#include <QVBoxLayout>

namespace {

std::optional<QString> text(const QUrl &url) {
  if (url.isEmpty()) return std::nullopt;
  return url.toString();
}

}  // namespace

MainWebView::MainWebView(StudioController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("main-web-view"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  web::BrowserView::Options options;
  options.settings = studioWebSettings();
  options.makePage = [](const web::BrowserSettings &settings, QObject *parent) {
    return new StudioPage(StudioPage::Sender::main, settings, parent);
  };
  // The scripts are fixed when the view is made: the shell makes it only once they are loaded.
  if (controller->scripts) options.scripts = controller->scripts->forMainView();
  _view = new web::BrowserView(options, this);
  _view->page()->setBackgroundColor(Qt::black);
  layout->addWidget(_view);

  web::WebViewHandle *h = _view->handle();
  connect(h, &web::WebViewHandle::loadStarted, controller,
          [controller](const QUrl &url) { controller->onMainLoadStart(text(url)); });
  connect(h, &web::WebViewHandle::loadStopped, controller,
          [controller](const QUrl &url) { controller->onMainLoadStop(text(url)); });
  connect(h, &web::WebViewHandle::historyChanged, controller,
          [controller](const QUrl &url) { controller->onMainHistory(text(url)); });
  connect(h, &web::WebViewHandle::createWindowRequested, controller,
          [controller](const web::NewWindowRequest &request) {
            const int id = request.windowId;
            controller->onMainCreateWindow(request).then([id](bool taken) {
              if (!taken) web::WindowRegistry::instance().release(id);
            });
          });
  connect(h, &web::WebViewHandle::downloadStarting, controller,
          [controller](const web::DownloadStart &d) { controller->saveDownload(d); });
  // A renderer that stopped answering is the controller's liveness probe's to judge: a page busy
  // for a while is not ended for it.
  connect(h, &web::WebViewHandle::rendererGone, controller,
          [controller] { controller->onMainRendererGone(); });
  controller->onMainCreated(h);
}
