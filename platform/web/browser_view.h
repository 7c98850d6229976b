#pragma once

#include "platform/web/browser_settings.h"
#include "platform/web/user_script.h"

#include <QList>
#include <QWebEngineView>

#include <functional>
#include <optional>

namespace web {

class BrowserPage;
class WebViewHandle;

// A browser view of the product: a Chromium view over a BrowserPage, built from a settings record
// and a list of user scripts, either fresh or attached to a window a page asked for (window id).
class BrowserView : public QWebEngineView {
  Q_OBJECT
 public:
  struct Options {
    BrowserSettings settings;
    QList<UserScript> scripts;
    // Attach to the page adopted for this window id instead of starting with a blank page.
    std::optional<int> windowId;
    // Makes the view's own page when the view is not attached to a window (a page class with the
    // rules of its user); a plain BrowserPage when unset.
    std::function<BrowserPage *(const BrowserSettings &, QObject *parent)> makePage;
  };

  explicit BrowserView(const Options &options, QWidget *parent = nullptr);

  BrowserPage *browserPage() const { return _page; }
  WebViewHandle *handle() const { return _handle; }
  // True when the view took over an adopted window.
  bool attachedToWindow() const { return _attached; }

 private:
  BrowserPage *_page = nullptr;
  WebViewHandle *_handle = nullptr;
  bool _attached = false;
};

}  // namespace web
