#pragma once

#include "platform/app_lifecycle.h"
#include "screens/webapp/page_style_rules.h"
#include "screens/webapp/progress_throttle.h"
#include "ui/screen.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class ElidedLabel;
class QLabel;
class QProgressBar;
class QWidget;

namespace web {
class BrowserView;
class WebViewHandle;
struct NewWindowRequest;
}  // namespace web

namespace webapp {
class DnsFallback;
class DownloadBridge;
class ShareBridge;
struct LoadError;
}  // namespace webapp

// A full-window page in the embedded browser, dressed for the application: the service's style
// rules hide parts of the page, the screen shows its own loading, "Connecting..." and error
// covers, notices a completed Google account sign-in and reports it to whoever opened it, answers
// the page's new windows in a dialog, and follows the application's lifecycle.
class InAppWebViewScreen : public Screen {
  Q_OBJECT
 public:
  // With `reportsBackToHome`, leaving and a completed Google sign-in are announced through
  // `backToHomeRequested` (whoever opened the screen closes it); otherwise leaving closes it.
  InAppWebViewScreen(const QString &url, bool reportsBackToHome, bool showDownloadSnackbar,
                     QWidget *parent = nullptr);
  ~InAppWebViewScreen() override;

  bool handleBackRequest() override;
  // Escape is the page's.
  bool escapeGoesBack() const override { return false; }

  QString url() const { return _url; }
  bool isLoading() const { return _isLoading; }
  bool isConnecting() const { return _isConnecting; }
  bool hasError() const { return _hasError; }
  double progress() const { return _progress; }
  bool loginHandled() const { return _loginHandled; }
  bool styleRulesFetched() const { return _styleRulesFetched; }
  bool isDownloading() const { return _isDownloading; }
  bool isSharing() const { return _isSharing; }
  web::WebViewHandle *viewHandle() const;
  webapp::DownloadBridge *downloads() const { return _downloads; }
  webapp::ShareBridge *shares() const { return _shares; }
  QString shareStatus() const { return _shareStatus; }

  // The page's dressing as CSS text and as one selector list.
  QString _buildInjectedCSS() const;
  QString _buildQuerySelector() const;
  void _updateProgress(double value);

  // Covers owned by the download and share bridges; shown here so a person sees them.
  void setDownloadNotice(bool downloading, const QString &status);
  void setShareCover(bool sharing, const QString &status);

 signals:
  // A stopped page at a sign-in success address has been examined (reported or not).
  void signInCheckFinished();
  // The user leaves, or a Google sign-in completed (with the account's e-mail when the page named
  // it, otherwise empty).
  void backToHomeRequested(const QString &email);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void _buildCovers();
  void _createView();
  void _redraw();
  void _onLoadStarted();
  void _onLoadStopped(const QUrl &url);
  void _onLoadError(const QUrl &url, const QString &error, int code, bool httpStatus);
  void _onCreateWindow(const web::NewWindowRequest &request);
  void _onRendererGone();
  void _onLifecycle(AppLifecycle::State state);
  void _retry();
  QCoro::Task<> _fetchStyleRules();
  QCoro::Task<> _checkGoogleSignIn(QString url);
  QCoro::Task<> _reportSignIn();
  QCoro::Task<> _initializePermissions();
  QCoro::Task<bool> _requestStoragePermission();
  QCoro::Task<bool> _checkStoragePermission();
  void _handleBackToHome(const std::optional<QString> &email = std::nullopt);
  bool _mounted() const { return !_disposing; }

  QString _url;
  bool _reportsBackToHome = false;
  bool _showDownloadSnackbar;

  QString _keepAlive;
  QPointer<web::BrowserView> _view;
  QPointer<web::WebViewHandle> _controller;
  bool _webViewCreated = false;
  bool _isLoading = true;
  double _progress = 0;
  bool _hasError = false;
  bool _isConnecting = false;
  bool _isDownloading = false;
  QString _downloadStatus;
  bool _isSharing = false;
  QString _shareStatus;
  bool _permissionRequestInProgress = false;
  webapp::ProgressThrottle _progressThrottle;
  bool _loginHandled = false;
  QStringList _hideSelectors;
  QList<webapp::StyleRule> _styleRules;
  bool _styleRulesFetched = false;
  // A load that failed also reports a stop; that stop is not a finished page.
  bool _lastLoadFailed = false;
  // Renderers lost since the page last finished loading, and how many of them are answered with
  // a new load.
  static constexpr int kRendererReloads = 2;
  int _rendererLosses = 0;
  bool _disposing = false;

  webapp::DnsFallback *_dns = nullptr;
  webapp::DownloadBridge *_downloads = nullptr;
  webapp::ShareBridge *_shares = nullptr;

  QProgressBar *_progressBar = nullptr;
  QWidget *_connectingCover = nullptr;
  QLabel *_attemptLabel = nullptr;
  QWidget *_downloadNotice = nullptr;
  ElidedLabel *_downloadLabel = nullptr;
  QWidget *_shareCover = nullptr;
  QLabel *_shareLabel = nullptr;
  QWidget *_errorPage = nullptr;
};
