/*
 * Keeps adopted pages by ids counting up from 1. Each adopt starts a one-shot timer that calls
 * release, so a page not taken within the orphan timeout is deleted later. take removes the entry
 * first, so the timer later finds nothing. QPointer entries read null when a page is deleted
 * elsewhere.
 */
#include "platform/web/window_registry.h"

#include "platform/web/browser_page.h"

#include <QCoreApplication>
#include <QTimer>

namespace web {
namespace {
int orphanTimeoutMs = 60000;
}

WindowRegistry &WindowRegistry::instance() {
  // Created on first call, parented to the application object when one exists.
  static WindowRegistry *registry = new WindowRegistry();
  return *registry;
}

WindowRegistry::WindowRegistry() : QObject(QCoreApplication::instance()) {}

void WindowRegistry::setOrphanTimeoutMs(int ms) { orphanTimeoutMs = ms; }

int WindowRegistry::adopt(BrowserPage *page) {
  const int id = _nextId++;
  _pages.insert(id, page);
  // The timeout is read at adoption, so a change affects only later adoptions.
  QTimer::singleShot(orphanTimeoutMs, this, [this, id] { release(id); });
  return id;
}

BrowserPage *WindowRegistry::take(int windowId) {
  QPointer<BrowserPage> page = _pages.take(windowId);
  return page.data();
}

void WindowRegistry::release(int windowId) {
  QPointer<BrowserPage> page = _pages.take(windowId);
  if (page) page->deleteLater();
}

}  // namespace web
