#pragma once

#include "platform/web/browser_settings.h"
#include "platform/web/download_start.h"
#include "platform/web/engine_download.h"
#include "platform/web/new_window_request.h"
#include "platform/web/site_list.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QWebEnginePage>

#include <functional>
#include <optional>

class QWebChannel;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineUrlRequestInfo;

namespace web {

// The page class of every browser view: its rules live here. Page-to-host handlers act only for the
// main frame of an origin their user accepts; permissions are denied; certificate errors are never
// ignored (the engine's default refusal stands); new-window requests are adopted at once under a
// window id; downloads become download-start events when the settings ask for them, or engine
// downloads offered to the host when the page class lets the engine carry them.
class BrowserPage : public QWebEnginePage {
  Q_OBJECT
 public:
  using Handler = std::function<QVariant(const QVariantList &args)>;
  enum class DialogKind { alert, confirm, prompt };
  Q_ENUM(DialogKind)

  explicit BrowserPage(const BrowserSettings &settings = {}, QObject *parent = nullptr);
  ~BrowserPage() override;

  const BrowserSettings &browserSettings() const { return _settings; }
  void applySettings(const BrowserSettings &settings);

  // Registers a named handler the page calls as `window.vexalHost.callHandler(name, ...args)`.
  // `acceptedOrigins` lists origins ("scheme://host[:port]") whose main frame may call it; "*"
  // accepts any origin. A second registration under the same name replaces the first.
  void addHandler(const QString &name, const QStringList &acceptedOrigins, Handler handler);
  // The same for the main frame of any page on `sites` (http and https only).
  void addHandler(const QString &name, const SiteList &sites, Handler handler);
  void removeHandler(const QString &name);
  // Called by the web channel: runs the handler when the page's current origin is accepted.
  QVariant dispatchHandler(const QString &name, const QVariantList &args);

  // Every request the page makes passes `interceptor` first (block, redirect, headers).
  void setRequestInterceptor(std::function<void(QWebEngineUrlRequestInfo &)> interceptor);

  bool scriptDialogOpen() const { return _dialogOpen; }

  // Called by the profile for a download this page started.
  void takeDownload(QWebEngineDownloadRequest *download);

  // The page's origin as the handlers compare it: lower-case "scheme://host[:port]".
  static QString originOf(const QUrl &url);

  // The secret the page-side shim passes with each call (for tests of the channel's guard).
  QString channelToken() const { return _token; }
  // Whether a call comes from the page's current document: the shim passes the page's token and
  // its document's own id. A document on its way out (the next one is loading) is not heard.
  bool acceptsCall(const QString &token, const QString &document) const;
  // A document's shim reports that its channel is up.
  void documentConnected(const QString &token, const QString &document);

 signals:
  void scriptDialogOpening(web::BrowserPage::DialogKind kind, const QString &message);
  void scriptDialogClosed();
  void createWindowRequested(const web::NewWindowRequest &request);
  void downloadStarting(const web::DownloadStart &download);
  // A download the engine carries itself: a receiver takes it (EngineDownload::saveTo) during
  // this signal, or it is cancelled.
  void downloadOffered(web::EngineDownload *download);

 protected:
  void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
  bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
  bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                        QString *result) override;
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) final;
  // A page class's rule for navigations (the engine hands external schemes to the system when a
  // navigation to them is accepted); every navigation is accepted by default.
  virtual bool allowNavigation(const QUrl &url, NavigationType type, bool isMainFrame);
  // The page that takes a window this page opens, so that the window keeps the rules of its
  // opener's page class; a plain page with this page's settings by default.
  virtual BrowserPage *makeWindowPage();
  // A page class's rule for new windows, asked before the engine's request is adopted: a refused
  // request opens nothing (the page's window.open() gets no window). Every request is allowed by
  // default.
  virtual bool allowNewWindow(const NewWindowRequest &request);
  // With download-start events on: whether the engine carries this page's downloads itself
  // (downloadOffered) instead of handing over only their start (downloadStarting). No by default.
  virtual bool engineCarriesDownloads() const;
  // A page class's rule for device and feature permissions; everything is denied by default.
  virtual bool grantsPermission(const QUrl &origin, QWebEnginePage::Feature feature);

 private:
  struct HandlerEntry {
    QStringList origins;
    std::optional<SiteList> sites;  // instead of the origins, when given
    Handler handler;
  };
  void onNewWindowRequested(QWebEngineNewWindowRequest &request);
  void onPermissionRequested(const QUrl &origin, QWebEnginePage::Feature feature);
  void installShim();
  void runMissedScripts(bool loaded);
  void onLoadingChanged(const QWebEngineLoadingInfo &info);

  BrowserSettings _settings;
  QHash<QString, HandlerEntry> _handlers;
  QSet<QString> _refusalsLogged;  // "handler origin" of the refusals already written
  QWebChannel *_channel = nullptr;
  QString _token;
  // The id of the document that may talk (none while a navigation is on its way), and of the one
  // that was on show when the navigation began, taken back if no new document arrives.
  QString _document;
  QString _leavingDocument;
  bool _dialogOpen = false;
};

}  // namespace web
