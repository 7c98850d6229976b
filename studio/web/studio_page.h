#pragma once

#include "platform/web/browser_page.h"
#include "platform/web/new_window_request.h"
#include "studio/web/studio_messages.h"

#include <QUrl>

// The page class of the studio's own views (the main view, the side panel and the windows they
// open): its `vexal` handler
// hears only the main frame of the sites the view serves and reads what it hears through
// StudioMessages; new windows are sorted into sign-in popups, the side panel or the system's mail
// application, and every window the studio does not show goes to a sink; and the page never hands
// another kind of address to the system. It announces its decisions; the studio acts on them.
class StudioPage : public web::BrowserPage {
  Q_OBJECT
 public:
  using Sender = StudioMessages::Sender;

  StudioPage(Sender sender, const web::BrowserSettings &settings, QObject *parent = nullptr);

  Sender sender() const { return _messages->sender(); }
  // The typed messages of this page's current document.
  StudioMessages *messages() const { return _messages; }

  // Where a page's new window goes.
  enum class WindowRoute {
    signInPopup,  // Google's or YouTube's sign-in, or an empty window the user opened on the
                  // studio page itself
    panel,        // a web page: the side panel shows it (the panel's own windows load in place)
    external,     // a mail link the user clicked on the studio's sites: the system's mail app
    refused,      // anything else: nothing opens
  };
  Q_ENUM(WindowRoute)
  static WindowRoute routeWindow(Sender sender, const web::NewWindowRequest &request);

  // Whether an address may go to the system's own application: only a mail link, only from a
  // user's gesture, only from the main view's page on one of the studio's sites.
  static bool mayOpenOutside(const QUrl &url, bool userGesture, const QUrl &opener);

 signals:
  // A window that becomes a sign-in popup over the studio.
  void signInPopupRequested(const web::NewWindowRequest &request);
  // A window nobody shows: a sink takes it. Announced before where its address goes, if anywhere.
  void sinkRequested(int windowId);
  // A web page for the side panel (from the panel's own page: to load in the panel).
  void panelRequested(const QUrl &url);
  // A mail link for the system's mail application.
  void outsideRequested(const QUrl &url);

 protected:
  bool allowNavigation(const QUrl &url, NavigationType type, bool isMainFrame) override;
  // A window a studio page opens keeps the studio's page rules; it has no messages for the host.
  web::BrowserPage *makeWindowPage() override;
  // The side panel and the popups show sites the studio does not know: the engine carries their
  // downloads, so each request goes out with only the cookies the engine would send for it. The
  // studio page's own downloads are fetched again by the host.
  bool engineCarriesDownloads() const override;

 private:
  void takeWindow(const web::NewWindowRequest &request);

  StudioMessages *_messages;
};
