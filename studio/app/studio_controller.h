#pragma once

#include "platform/web/new_window_request.h"
#include "studio/app/key_source.h"
#include "studio/app/liveness_probe.h"
#include "studio/app/panel_state.h"
#include "studio/app/popup_request.h"
#include "studio/app/splash_cycle.h"
#include "studio/web/studio_messages.h"
#include "studio/web/studio_scripts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class DownloadSaver;
class StudioDiagnostics;
class StudioDialogs;
class QWidget;

namespace web {
class WebViewHandle;
struct DownloadStart;
}  // namespace web

// The studio's state: the studio page in the main view behind a splash with a watchdog, the side
// panel, popups and sinks, shortcuts, image collection and the page's pixel ratio. It owns no
// widget: the shell draws from its fields and redraws on `changed`; the views forward their events
// to its handlers. It is the face of a few small parts (the splash cycle, the liveness probe, the
// side panel's state, the studio page's message reader); its fields are read-only views into them
// and into its own state, except the three the surface and the shell set.
class StudioController : public QObject {
  Q_OBJECT
 public:
  using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

  // The product's timers; tests shorten them.
  struct Timings {
    std::chrono::milliseconds watchdog{40000};
    std::chrono::milliseconds probeInterval{15000};
    std::chrono::milliseconds probeTimeout{15000};
    std::chrono::milliseconds readyDelay{500};
    std::chrono::milliseconds shortcutDebounce{250};
    std::chrono::milliseconds collectWindow{1800};
  };
  static Timings &timings();
  // Monotonic milliseconds for the shortcut debounce; tests step it by hand.
  static void setClockForTesting(std::function<qint64()> clock);
  // How the process ends (standalone mode) and how a URL goes to the system's external application.
  static void setQuitForTesting(std::function<void(int)> quit);
  static void setExternalOpenerForTesting(std::function<void(const QUrl &)> opener);

  explicit StudioController(std::optional<QString> embeddedUrl = std::nullopt,
                            TokenSource relayToken = {}, QObject *parent = nullptr);
  ~StudioController() override;

 private:
  // The inner machinery; declared first so that the fields below can refer into it.
  SplashCycle _splash;
  LivenessProbe _probe;
  PanelState _panel;
  StudioMessages *_mainReader;
  StudioMessages *_panelReader;
  std::optional<StudioScripts> _scripts;
  bool _ready = false;
  QString _dataDir;
  QPointer<web::WebViewHandle> _mainView;
  std::optional<QString> _pendingMainUrl;
  std::optional<QString> _currentMainUrl;
  QString _homeUrl;
  bool _signInRedirected = false;
  QList<int> _sinkWindows;
  bool _accountMenuOpen = false;
  bool _collectingImages = false;
  std::optional<QVariantList> _collectedImages;
  bool _preparingSendToPhone = false;
  double _pageScale = 1.0;
  double _hostDpr = 1.0;
  QHash<QString, qint64> _lastShortcutAt;
  bool _disposed = false;

 public:
  // ---- fields ----
  // Set by the surface and the shell:
  bool active = true;
  std::function<QWidget *()> hostContext;
  std::function<void(const PopupRequest &)> onPopup;
  // Read by everyone, written only by the controller:
  const std::optional<QString> embeddedUrl;
  const TokenSource tokenSource;
  StudioDialogs *const dialogs;
  DownloadSaver *const downloads;
  StudioDiagnostics *const diagnostics;
  const std::optional<StudioScripts> &scripts = _scripts;
  const bool &ready = _ready;
  const QString &dataDir = _dataDir;
  const QPointer<web::WebViewHandle> &mainView = _mainView;
  const std::optional<QString> &pendingMainUrl = _pendingMainUrl;
  const std::optional<QString> &currentMainUrl = _currentMainUrl;
  const QString &homeUrl = _homeUrl;
  const bool &splashVisible = _splash.visible;
  const std::optional<QString> &splashStatus = _splash.status;
  const int &splashGeneration = _splash.generation;
  const int &stuckCount = _splash.stuckCount;
  const bool &signInRedirected = _signInRedirected;
  const int &probeFailures = _probe.failures;
  const bool &pageDialogOpen = _probe.dialogOpen;
  const QPointer<web::WebViewHandle> &panelView = _panel.view;
  const bool &panelMounted = _panel.mounted;
  const bool &panelVisible = _panel.visible;
  const std::optional<QString> &panelInitialUrl = _panel.initialUrl;
  const std::optional<QString> &pendingPanelUrl = _panel.pendingUrl;
  const std::optional<QString> &panelTitle = _panel.title;
  const bool &panelCanGoBack = _panel.canGoBack;
  const bool &panelFocused = _panel.focused;
  const QList<int> &sinkWindows = _sinkWindows;
  const bool &accountMenuOpen = _accountMenuOpen;
  const bool &collectingImages = _collectingImages;
  const std::optional<QVariantList> &collectedImages = _collectedImages;
  const bool &preparingSendToPhone = _preparingSendToPhone;
  const double &pageScale = _pageScale;
  const double &hostDpr = _hostDpr;
  const QHash<QString, qint64> &lastShortcutAt = _lastShortcutAt;
  const bool &disposed = _disposed;

  // States that only a full start or several watchdog periods reach, for tests of what follows.
  void markReadyForTesting(std::optional<StudioScripts> loaded = std::nullopt);
  void setStuckCountForTesting(int count);
  void setSplashStatusForTesting(const QString &status);

  bool mainOnGemini() const;

  // ---- lifecycle and main page ----
  QCoro::Task<> start();
  void showSplash();
  void hideSplash();
  void reloadMain();
  void _loadMain(const QString &url);
  void openEmbeddedUrl(const QString &url);
  void onMainCreated(web::WebViewHandle *view);
  void onMainLoadStart(const std::optional<QString> &url);
  void onMainLoadStop(const std::optional<QString> &url);
  void onMainHistory(const std::optional<QString> &url);
  void onMainRendererGone();
  void dispose();

  // ---- page messages ----
  void _onMainMessage(const QString &text);
  void _onPageJson(const QString &text);
  void _onPageDpr(double value);
  QCoro::Task<> _postToPage(QString text);
  // The script that hands `text` to the page as a 'vexal-host' event.
  static QString hostEventScript(const QString &text);

  // ---- shortcuts ----
  void handleShortcut(const QString &name, KeySource source);
  void _runShortcut(const QString &name, bool panelHadFocus);
  QCoro::Task<> toggleFullScreen();
  void goHome();
  void setPanelFocused(bool focused);

  // ---- side panel ----
  bool openPanel(const QString &url);
  void hidePanel();
  void _setPanelAwake(bool awake);
  void panelBack();
  void panelForward();
  void panelReload();
  void onPanelCreated(web::WebViewHandle *view);
  void onPanelState(const std::optional<QString> &title = std::nullopt);
  void onPanelRendererGone();
  QCoro::Task<bool> onPanelCreateWindow(web::NewWindowRequest request);

  // ---- new windows ----
  QCoro::Task<bool> onMainCreateWindow(web::NewWindowRequest request);
  void sinkWindow(int id);
  void releaseSinkWindow(int id);
  void _showPopup(const web::NewWindowRequest &request);

  // ---- images, phone, pixel ratio, account ----
  QCoro::Task<QVariantList> collectPageImages();
  void setPreparingSendToPhone(bool preparing);
  QCoro::Task<std::optional<QString>> relayToken();
  void setHostDpr(double ratio);
  void setAccountMenuOpen(bool open);
  QCoro::Task<> switchGoogleAccount();

  // ---- downloads (through the download saver) ----
  void saveDataUrl(const QString &dataUrl, const QString &name);
  void saveDownload(const web::DownloadStart &download);

  // The origins whose main frame the main view's `vexal` handler listens to.
  static QStringList mainMessageOrigins();

 signals:
  // The listeners' notification: a field the shell draws changed.
  void changed();

 private:
  QCoro::Task<> _startEmbedded();
  QCoro::Task<> _startStandalone();
  QString _resolveDataDir();
  QCoro::Task<bool> _checkWebEngine();
  void _onWatchdog();
  void _onReady();
  void _onSignIn(const QString &url);
  void _onProbeLost(bool hung);
  void _hear(web::WebViewHandle *view, StudioMessages *reader, KeySource keys);
  void _listen(StudioMessages *reader, KeySource keys);
  void _log(const QString &line);
  void _toast(const QString &message);
  void _quit(int code);
  void _openExternal(const QString &url);
  void _notify();
};
