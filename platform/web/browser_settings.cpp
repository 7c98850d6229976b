#include "platform/web/browser_settings.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace web {

void BrowserSettings::applyTo(QWebEnginePage *page) const {
  if (!page) return;
  QWebEngineSettings *s = page->settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, javaScript);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows,
                  javaScriptCanOpenWindowsAutomatically);
  s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture,
                  mediaPlaybackRequiresUserGesture);
  // Script windows may bring themselves to the front only when the page may open them at all.
  s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript,
                  javaScriptCanOpenWindowsAutomatically);
}

}  // namespace web
