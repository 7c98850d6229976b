#pragma once

#include "platform/web/browser_page.h"
#include "platform/web/site_list.h"

#include <QPointer>

namespace webapp {

// The page class of the web app screen. It may show any site the user navigates to, so its rules
// are answered here: nothing that records the user (camera, microphone, the screen) or locates
// them is granted without asking, what stays harmless (notifications, pointer lock) is; files reach
// the host only from the main frame of the screen's own sites; a window opens only when the user
// asked for it, one at a time.
class WebAppPage : public web::BrowserPage {
  Q_OBJECT
 public:
  explicit WebAppPage(const web::BrowserSettings &settings, QObject *parent = nullptr);

  static bool grants(QWebEnginePage::Feature feature);
  // The screen's own sites: the service's trusted domains and the account sign-in hosts. Only
  // their main frame may call the host's handlers or hand it files.
  static web::SiteList ownSites();
  // Whether the main frame shows one of the own sites now.
  bool onOwnSite() const;
  // Whether a navigation to `url` is a file to save rather than a page to show: a document or
  // image address (or one asking for a download) outside the trusted sites.
  static bool isFileNavigation(const QUrl &url);

 signals:
  // A navigation to a file was cancelled; the file is the host's to save.
  void fileNavigationIntercepted(const QUrl &url);
  // The engine was asked to download a file while the page was on one of its own sites.
  void fileDownloadOffered(const web::DownloadStart &download);

 protected:
  bool grantsPermission(const QUrl &origin, QWebEnginePage::Feature feature) override;
  bool allowNavigation(const QUrl &url, NavigationType type, bool isMainFrame) override;
  bool allowNewWindow(const web::NewWindowRequest &request) override;
  web::BrowserPage *makeWindowPage() override;

 private:
  // The page of the window open now, if any.
  QPointer<web::BrowserPage> _window;
};

}  // namespace webapp
