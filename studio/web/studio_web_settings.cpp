#include "studio/web/studio_web_settings.h"

web::BrowserSettings studioWebSettings(bool panel) {
  web::BrowserSettings s;
  s.javaScript = true;
  s.javaScriptCanOpenWindowsAutomatically = true;
  s.multipleWindows = true;
  s.downloadStartEvents = true;
  s.urlLoadingCallback = false;
  s.sharedCookies = true;
  s.inlineMediaPlayback = true;
  s.backForwardGestures = panel;
  s.linkPreview = false;
  s.horizontalScrollBar = panel;
  // Left at the engine's defaults: no custom user agent, cache on, not private, media playback
  // still needs a user gesture.
  return s;
}
