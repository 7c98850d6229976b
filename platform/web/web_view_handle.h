#pragma once

#include "platform/web/browser_page.h"
#include "platform/web/download_start.h"
#include "platform/web/new_window_request.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QWebEngineView>

class QWebEnginePage;

namespace web {

// What a script evaluation gave back.
struct ScriptResult {
  bool ok = false;  // the script ran and did not throw
  QVariant value;   // its value, converted from JSON-like data; invalid for undefined
  QString error;    // why it failed: the script's exception, a time-out, or a view that is gone
  bool timedOut = false;  // no answer came within the time limit
};

// Where a script runs: in the page's own world (it sees and can change the page's script
// objects), or in a world of the host's own that shares only the document, so that nothing the
// page defined (a replaced built-in, a getter) can steer what the script reads.
enum class ScriptWorld { page, isolated };

// The host's handle on one browser view. Everyone who drives a page (the studio, diagnostics, the
// side panel) goes through a handle; it outlives nothing: once the view is gone, every call answers
// a failure instead of touching a dead object. The handle also carries the view's events.
class WebViewHandle : public QObject {
  Q_OBJECT
 public:
  explicit WebViewHandle(QWebEngineView *view, QObject *parent = nullptr);

  QWebEngineView *view() const { return _view; }
  QWebEnginePage *page() const;
  // The page when it is one of ours (handlers, dialogs, new windows); none for a plain page.
  BrowserPage *browserPage() const;
  bool isAlive() const { return !_view.isNull(); }
  QUrl url() const;
  QString title() const;

  // Evaluates a JavaScript expression in the page's main world (or the host's isolated one) and
  // answers its value. The
  // expression's exceptions and a time-out become an error result; the page is never left waiting.
  // A time-out of `unresponsiveAfter` or longer while no script dialog is open means the renderer
  // does not run scripts at all: the handle then also reports it unresponsive.
  QCoro::Task<ScriptResult> evaluate(const QString &expression,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                     ScriptWorld world = ScriptWorld::page);

  // The view's current picture as PNG bytes; none when the view is gone or nothing is drawn yet.
  QCoro::Task<std::optional<QByteArray>> screenshotPng();

  // Navigation. loadUrl answers why the request was refused, or none when it was made.
  std::optional<QString> loadUrl(const QUrl &url);
  bool reload();
  void stop();
  void goBack();
  void goForward();
  bool canGoBack() const;
  bool canGoForward() const;

  // Page lifecycle: a paused page stops its timers and media. Only a page that is not shown can be
  // paused; answers whether the page is now in the asked state.
  bool pause();
  bool resume();
  bool isPaused() const;

  // Named page-to-host handlers (see BrowserPage::addHandler); false for a plain page.
  bool addHandler(const QString &name, const QStringList &acceptedOrigins,
                  BrowserPage::Handler handler);
  bool scriptDialogOpen() const;

  // Ends the page's renderer process at once (answer to an unresponsive renderer).
  bool terminateRenderer();

  static void setUnresponsiveAfter(std::chrono::milliseconds after);

 signals:
  void loadStarted(const QUrl &url);
  void loadProgress(int percent);
  void loadStopped(const QUrl &url);
  void loadFailed(const QUrl &url, const QString &error);
  // The same failure in detail: the engine's error code (a network error number for connection
  // failures) and whether it is an HTTP error status the server answered with.
  void loadError(const QUrl &url, const QString &error, int code, bool httpStatus);
  void historyChanged(const QUrl &url);
  void titleChanged(const QString &title);
  void rendererGone(int terminationStatus, int exitCode);
  void rendererUnresponsive();
  void scriptDialogOpening(web::BrowserPage::DialogKind kind, const QString &message);
  void scriptDialogClosed();
  void createWindowRequested(const web::NewWindowRequest &request);
  void downloadStarting(const web::DownloadStart &download);
  void downloadOffered(web::EngineDownload *download);

 private:
  void connectPage(QWebEnginePage *page);

  QPointer<QWebEngineView> _view;
};

}  // namespace web
