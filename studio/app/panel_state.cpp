/*
 * Holds the side panel's state and drives its view. The first open mounts the panel with
 * initialUrl. Before attach supplies a view, the address waits in pendingUrl; after that it loads
 * in the view directly. open and hide switch visibility and resume or pause the view through a
 * deferred call.
 */
#include "studio/app/panel_state.h"

#include "platform/web/web_view_handle.h"
#include "studio/web/studio_urls.h"

#include <QTimer>
#include <QUrl>

bool PanelState::open(const QString &url) {
  if (!url.startsWith(QStringLiteral("http://")) && !url.startsWith(QStringLiteral("https://")))
    return false;
  if (!mounted) {
    initialUrl = url;
    mounted = true;
    emit mountedChanged(true);
  } else if (!view) {
    pendingUrl = url;
  } else {
    const QString current = view->url().toString();
    // The page is loaded only when the view has none or siteOf differs between the two addresses.
    if (current.isEmpty() || siteOf(current) != siteOf(url)) view->loadUrl(QUrl(url));
    setAwake(true);
  }
  if (!visible) {
    visible = true;
    emit visibleChanged(true);
  }
  return true;
}

bool PanelState::hide() {
  if (!visible) return false;
  visible = false;
  // A hidden panel cannot hold the keyboard.
  focused = false;
  setAwake(false);
  emit visibleChanged(false);
  return true;
}

void PanelState::setAwake(bool awake) {
  if (!view) return;
  QPointer<web::WebViewHandle> target = view;
  // After the shell has shown or hidden the panel: the engine freezes hidden pages only.
  QTimer::singleShot(0, this, [target, awake] {
    if (!target) return;
    if (awake)
      target->resume();
    else
      target->pause();
  });
}

void PanelState::attach(web::WebViewHandle *panelView) {
  view = panelView;
  const std::optional<QString> pending = pendingUrl;
  pendingUrl.reset();
  // A pending address equal to initialUrl is not loaded a second time.
  if (pending && pending != initialUrl) view->loadUrl(QUrl(*pending));
}

void PanelState::navigate(const QString &url) {
  if (view) view->loadUrl(QUrl(url));
}

bool PanelState::readHistory() {
  if (!view) return false;
  const bool back = view->canGoBack();
  // The signal fires only when the value changes.
  if (back != canGoBack) {
    canGoBack = back;
    emit canGoBackChanged(back);
  }
  return true;
}

void PanelState::setTitle(const QString &pageTitle) {
  if (title == pageTitle) return;
  title = pageTitle;
  emit titleChanged(pageTitle);
}
