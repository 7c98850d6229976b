#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace web {
class WebViewHandle;
}

// The side panel's state: mounted at its first opening and kept from then on, shown or hidden (a
// hidden panel's page is paused), whether it had the keyboard last, and the address that waits
// for the panel's view to exist. The fields are read freely; what the panel's views draw changes
// only through the methods, which announce the change.
class PanelState : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  QPointer<web::WebViewHandle> view;
  bool mounted = false;
  bool visible = false;
  std::optional<QString> initialUrl;
  std::optional<QString> pendingUrl;
  std::optional<QString> title;
  bool canGoBack = false;
  bool focused = false;

  // Shows a web page; answers false and changes nothing for any other address. A page of the site
  // the panel already shows keeps the user where they were.
  bool open(const QString &url);
  // Hides a shown panel; answers whether it was shown.
  bool hide();
  void setFocused(bool panelHasKeyboard) { focused = panelHasKeyboard && visible; }
  // The panel's view exists: it loads the address that waited for it.
  void attach(web::WebViewHandle *panelView);
  // The panel navigates itself (its pages' new windows).
  void navigate(const QString &url);
  // Reads whether the page can go back; answers whether the view exists.
  bool readHistory();
  void setTitle(const QString &pageTitle);
  // Resumes or pauses the view once the shell has shown or hidden it.
  void setAwake(bool awake);

 signals:
  void mountedChanged(bool mounted);
  void visibleChanged(bool visible);
  void titleChanged(const QString &title);
  void canGoBackChanged(bool canGoBack);
};
