#pragma once

#include "platform/web/browser_page.h"

namespace webapp {

// The page class of the web app screen. It may show any site the user navigates to, so device
// permissions are answered here: nothing that records the user (camera, microphone, the screen) or
// locates them is granted without asking; what stays harmless (notifications, pointer lock) is.
class WebAppPage : public web::BrowserPage {
  Q_OBJECT
 public:
  explicit WebAppPage(const web::BrowserSettings &settings, QObject *parent = nullptr);

  static bool grants(QWebEnginePage::Feature feature);
  // Whether a navigation to `url` is a file to save rather than a page to show: a document or
  // image address (or one asking for a download) outside the trusted sites.
  static bool isFileNavigation(const QUrl &url);

 signals:
  // A navigation to a file was cancelled; the file is the host's to save.
  void fileNavigationIntercepted(const QUrl &url);

 protected:
  bool grantsPermission(const QUrl &origin, QWebEnginePage::Feature feature) override;
  bool allowNavigation(const QUrl &url, NavigationType type, bool isMainFrame) override;
};

}  // namespace webapp
