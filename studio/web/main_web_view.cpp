/*
 * Builds the studio page's view: a BrowserView with the studio settings and the given scripts,
 * whose page is a StudioPage with the main sender, filling the widget with no margins.
 */
#include "studio/web/main_web_view.h"

#include "platform/web/browser_view.h"
#include "studio/web/studio_page.h"
#include "studio/web/studio_web_settings.h"

#include <QVBoxLayout>

MainWebView::MainWebView(const QList<web::UserScript> &scripts, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("main-web-view"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  web::BrowserView::Options options;
  options.settings = studioWebSettings();
  options.makePage = [](const web::BrowserSettings &settings, QObject *parent) {
    return new StudioPage(StudioPage::Sender::main, settings, parent);
  };
  // The scripts are fixed when the view is made: the shell makes it only once they are loaded.
  options.scripts = scripts;
  _view = new web::BrowserView(options, this);
  // A black page background keeps the view dark where the page has not painted, matching the
  // shell's black fill beneath it.
  _view->page()->setBackgroundColor(Qt::black);
  layout->addWidget(_view);
}

web::WebViewHandle *MainWebView::handle() const { return _view->handle(); }

StudioPage *MainWebView::page() const { return qobject_cast<StudioPage *>(_view->page()); }
