#include "platform/web/browser_view.h"

#include "platform/web/browser_page.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"

#include <QWebEngineScriptCollection>

namespace web {

BrowserView::BrowserView(const Options &options, QWidget *parent) : QWebEngineView(parent) {
  if (options.windowId) {
    _page = WindowRegistry::instance().take(*options.windowId);
    if (_page) {
      _attached = true;
      _page->setParent(this);
      _page->applySettings(options.settings);
    }
  }
  if (!_page)
    _page = options.makePage ? options.makePage(options.settings, this)
                             : new BrowserPage(options.settings, this);
  // Scripts join the page's collection; they apply from the next document on (a window that is
  // already loading keeps its first document as it is).
  for (const UserScript &script : options.scripts) _page->scripts().insert(script.toEngineScript());
  setPage(_page);
  _handle = new WebViewHandle(this, this);
}

}  // namespace web
