#pragma once

class QWebEnginePage;

namespace web {

// The settings record of one browser view. Every view of the product builds one and hands it to its
// BrowserView; the fields the engine can express are carried onto the page, the others are kept so
// that callers state their intent in one place.
struct BrowserSettings {
  bool javaScript = true;
  bool javaScriptCanOpenWindowsAutomatically = false;
  // A window request reaches the host as a new-window event with a window id; when off, the request
  // navigates the requesting page instead.
  bool multipleWindows = false;
  // Downloads are handed to the host as download-start events and the engine does not download.
  bool downloadStartEvents = false;
  bool urlLoadingCallback = false;
  // On: the view uses the one profile (and cookie store) all views share. Off: a private profile.
  bool sharedCookies = true;
  bool incognito = false;
  bool cacheEnabled = true;
  bool mediaPlaybackRequiresUserGesture = true;
  // Kept for the record; a desktop Chromium view always plays inline, has no navigation gestures,
  // no link preview and no separate switch for the horizontal scroll bar, so these are not applied.
  bool inlineMediaPlayback = false;
  bool backForwardGestures = false;
  bool linkPreview = true;
  bool horizontalScrollBar = true;

  bool operator==(const BrowserSettings &) const = default;

  // True when the view needs its own private profile instead of the shared one.
  bool usesPrivateProfile() const { return incognito || !sharedCookies; }

  // Carries what the engine supports onto the page's settings.
  void applyTo(QWebEnginePage *page) const;
};

}  // namespace web
