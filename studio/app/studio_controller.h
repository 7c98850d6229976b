#pragma once

#include "platform/web/new_window_request.h"
#include "studio/app/key_source.h"
#include "studio/app/popup_request.h"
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
// to its handlers. Fields are read by the shell and tests and written only by the controller.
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

  // ---- fields ----
  std::optional<QString> embeddedUrl;
  TokenSource tokenSource;
  bool active = true;
  std::function<QWidget *()> hostContext;
  std::function<void(const PopupRequest &)> onPopup;
  StudioDialogs *dialogs = nullptr;
  DownloadSaver *downloads = nullptr;
  StudioDiagnostics *diagnostics = nullptr;
  std::optional<StudioScripts> scripts;
  bool ready = false;
  QString dataDir;
  QPointer<web::WebViewHandle> mainView;
  std::optional<QString> pendingMainUrl;
  std::optional<QString> currentMainUrl;
  QString homeUrl;
  bool splashVisible = true;
  std::optional<QString> splashStatus;
  int splashGeneration = 0;
  int stuckCount = 0;
  bool signInRedirected = false;
  int probeFailures = 0;
  bool pageDialogOpen = false;
  QPointer<web::WebViewHandle> panelView;
  bool panelMounted = false;
  bool panelVisible = false;
  std::optional<QString> panelInitialUrl;
  std::optional<QString> pendingPanelUrl;
  std::optional<QString> panelTitle;
  bool panelCanGoBack = false;
  bool panelFocused = false;
  QList<int> sinkWindows;
  bool accountMenuOpen = false;
  bool collectingImages = false;
  std::optional<QVariantList> collectedImages;
  bool preparingSendToPhone = false;
  double pageScale = 1.0;
  double hostDpr = 1.0;
  QHash<QString, qint64> lastShortcutAt;
  bool disposed = false;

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
  void _onWatchdog(int generation);
  void _startLivenessProbe();
  QCoro::Task<> _probeTick();
  void _watchRenderer(web::WebViewHandle *view);
  void _log(const QString &line);
  void _toast(const QString &message);
  void _quit(int code);
  void _openExternal(const QString &url);
  void _notify();

  QTimer _watchdog;
  int _watchdogGeneration = 0;
  QTimer _probe;
};
