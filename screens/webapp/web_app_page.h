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

 protected:
  bool grantsPermission(const QUrl &origin, QWebEnginePage::Feature feature) override;
};

}  // namespace webapp
