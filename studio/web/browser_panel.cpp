/*
 * Assembles the side panel from a PanelToolbar over a BrowserView whose pages are StudioPage
 * objects made with the panel sender and given the passed scripts. An application-wide event
 * filter is installed at construction and removed at destruction, and it reports presses inside
 * the panel through pressed().
 */
#include "studio/web/browser_panel.h"

#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "studio/web/panel_toolbar.h"
#include "studio/web/studio_page.h"
#include "studio/web/studio_web_settings.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

BrowserPanel::BrowserPanel(const QList<web::UserScript> &scripts, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("browser-panel"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _toolbar = new PanelToolbar(this);
  layout->addWidget(_toolbar);

  web::BrowserView::Options options;
  options.settings = studioWebSettings(true);
  options.makePage = [](const web::BrowserSettings &settings, QObject *parent) {
    return new StudioPage(StudioPage::Sender::panel, settings, parent);
  };
  options.scripts = scripts;
  _view = new web::BrowserView(options, this);
  layout->addWidget(_view, 1);

  web::WebViewHandle *h = _view->handle();
  // A page that stopped answering in the panel is not worth waiting for.
  connect(h, &web::WebViewHandle::rendererUnresponsive, h, [h] { h->terminateRenderer(); });
  qApp->installEventFilter(this);
}

BrowserPanel::~BrowserPanel() { qApp->removeEventFilter(this); }

bool BrowserPanel::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto *widget = qobject_cast<QWidget *>(watched);
    // The filter sees the press before the widget it is meant for, and passes it on unchanged, so
    // the page still gets it.
    if (widget && (widget == this || isAncestorOf(widget))) emit pressed();
  }
  return QWidget::eventFilter(watched, event);
}

void BrowserPanel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
}
