#pragma once

#include "platform/web/user_script.h"

#include <QList>
#include <QWidget>

class StudioPage;

namespace web {
class BrowserView;
class WebViewHandle;
}  // namespace web

// The studio page's browser view: made with the studio's settings and the main view's scripts, on
// a studio page (which hears the page and sorts its windows). It decides nothing; the shell wires
// its handle's events and its page's requests to the controller.
class MainWebView : public QWidget {
  Q_OBJECT
 public:
  explicit MainWebView(const QList<web::UserScript> &scripts, QWidget *parent = nullptr);

  web::BrowserView *browserView() const { return _view; }
  web::WebViewHandle *handle() const;
  StudioPage *page() const;

 private:
  web::BrowserView *_view = nullptr;
};
