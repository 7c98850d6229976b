#pragma once

#include "platform/web/new_window_request.h"
#include "studio/app/image_collection.h"
#include "studio/app/key_source.h"
#include "studio/downloads/download_allowance.h"
#include "studio/app/liveness_probe.h"
#include "studio/app/panel_state.h"
#include "studio/app/picture_keeper.h"
#include "studio/app/shortcut_gate.h"
#include "studio/app/splash_cycle.h"
#include "studio/app/text_parts.h"
#include "studio/web/studio_messages.h"
#include "studio/web/studio_scripts.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class DownloadSaver;
class SendToPhoneFeed;
class StudioDiagnostics;
class StudioDialogs;
class QWidget;

namespace web {
class WebViewHandle;
struct DownloadStart;
class EngineDownload;
}  // namespace web

// The studio's timers, per controller; tests shorten them.
struct StudioTimings {
  std::chrono::milliseconds watchdog{40000};
  std::chrono::milliseconds probeInterval{15000};
  std::chrono::milliseconds probeTimeout{15000};
  std::chrono::milliseconds readyDelay{500};
  std::chrono::milliseconds shortcutDebounce{250};
  std::chrono::milliseconds collectWindow{1800};
  // Downloads the side panel's sites and sign-in popups may start.
  DownloadQuota sideDownloads;
  // Monotonic milliseconds for the shortcut debounce; none: the controller's own clock. Tests step
  // it by hand.
  std::function<qint64()> clock;
};

// The studio's state: the studio page in the main view behind a splash with a watchdog, the side
// panel, popups and sinks, shortcuts, image collection and the page's pixel ratio. It owns no
// widget: its state is read through getters, each part of it announces its own change, and the
// shell turns those announcements into widgets. It is the face of a few small parts (the splash
// cycle, the liveness probe, the side panel's state, the studio page's message reader); what
// leaves it (a sign-in popup, a window to sink, an address for the system, the end of the
// process) leaves as a signal.
class StudioController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  Q_PROPERTY(bool splashVisible READ splashVisible NOTIFY splashVisibleChanged)
  Q_PROPERTY(bool panelMounted READ panelMounted NOTIFY panelMountedChanged)
  Q_PROPERTY(bool panelVisible READ panelVisible NOTIFY panelVisibleChanged)
  Q_PROPERTY(bool panelCanGoBack READ panelCanGoBack NOTIFY panelCanGoBackChanged)
  Q_PROPERTY(bool accountMenuOpen READ accountMenuOpen NOTIFY accountMenuOpenChanged)
  Q_PROPERTY(bool collectingImages READ collectingImages NOTIFY collectingImagesChanged)
  Q_PROPERTY(bool preparingSendToPhone READ preparingSendToPhone NOTIFY preparingSendToPhoneChanged)
  Q_PROPERTY(double pageScale READ pageScale NOTIFY pageScaleChanged)
 public:
  using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

  using Timings = StudioTimings;

  explicit StudioController(std::optional<QString> embeddedUrl = std::nullopt,
                            TokenSource relayToken = {}, QObject *parent = nullptr,
                            Timings timings = {});
  ~StudioController() override;

  // The timers of this controller; a change holds from the next time a timer starts (the
  // liveness probe's time limit from its next tick).
  Timings &timings() { return _timings; }

  // ---- what it is made of ----
  const std::optional<QString> &embeddedUrl() const { return _embeddedUrl; }
  StudioDialogs *dialogs() const { return _dialogs; }
  DownloadSaver *downloads() const { return _downloads; }
  // The page's pictures being gathered for send to phone.
  const ImageCollection &pageImages() const { return _images; }
  StudioDiagnostics *diagnostics() const { return _diagnostics; }
  const std::optional<StudioScripts> &scripts() const { return _scripts; }
  // What the send-to-phone dialog reads from the studio.
  SendToPhoneFeed *phoneFeed() const;
  // The copies of the pictures the page makes; none before start() found the data folder.
  PictureKeeper *keeper() const { return _keeper; }

  // ---- its state ----
  bool active() const { return _active; }
  bool ready() const { return _ready; }
  const QString &dataDir() const { return _dataDir; }
  bool disposed() const { return _disposed; }
  web::WebViewHandle *mainView() const;
  const std::optional<QString> &pendingMainUrl() const { return _pendingMainUrl; }
  const std::optional<QString> &currentMainUrl() const { return _currentMainUrl; }
  const QString &homeUrl() const { return _homeUrl; }
  bool mainOnGemini() const;
  bool splashVisible() const { return _splash.visible; }
  const std::optional<QString> &splashStatus() const { return _splash.status; }
  int splashGeneration() const { return _splash.generation; }
  int stuckCount() const { return _splash.stuckCount; }
  bool signInRedirected() const { return _signInRedirected; }
  int probeFailures() const { return _probe.failures; }
  bool pageDialogOpen() const { return _probe.dialogOpen; }
  web::WebViewHandle *panelView() const;
  bool panelMounted() const { return _panel.mounted; }
  bool panelVisible() const { return _panel.visible; }
  const std::optional<QString> &panelInitialUrl() const { return _panel.initialUrl; }
  const std::optional<QString> &pendingPanelUrl() const { return _panel.pendingUrl; }
  const std::optional<QString> &panelTitle() const { return _panel.title; }
  bool panelCanGoBack() const { return _panel.canGoBack; }
  bool panelFocused() const { return _panel.focused; }
  const QList<int> &sinkWindows() const { return _sinkWindows; }
  bool accountMenuOpen() const { return _accountMenuOpen; }
  bool collectingImages() const { return _images.running(); }
  const std::optional<QVariantList> &collectedImages() const { return _images.items(); }
  bool preparingSendToPhone() const { return _preparingSendToPhone; }
  double pageScale() const { return _pageScale; }
  double hostDpr() const { return _hostDpr; }
  const QHash<QString, qint64> &lastShortcutAt() const { return _shortcuts.lastAt(); }
  // The widget the studio's dialogs open over while it is on screen; none otherwise.
  QWidget *dialogHost() const;

  // States that only a full start or several watchdog periods reach, and a page message as the
  // main view's page would send it, for tests of what follows.
  void markReadyForTesting(std::optional<StudioScripts> loaded = std::nullopt);
  void setStuckCountForTesting(int count);
  void setSplashStatusForTesting(const QString &status);
  void receiveMainMessageForTesting(const QString &text);

  // ---- lifecycle and main page ----
  QCoro::Task<> start();
  void setActive(bool active) { _active = active; }
  // The shell lends the widget the dialogs open over.
  void setDialogHost(QWidget *host);
  void showSplash();
  void hideSplash();
  void reloadMain();
  void openEmbeddedUrl(const QString &url);
  void onMainCreated(web::WebViewHandle *view);
  void onMainLoadStart(const std::optional<QString> &url);
  void onMainLoadStop(const std::optional<QString> &url);
  void onMainHistory(const std::optional<QString> &url);
  void onMainRendererGone();
  void dispose();

  // ---- the page ----
  // Hands `text` to the main view's page as a 'vexal-host' event; fails when the page did not
  // take it.
  QCoro::Task<> postToPage(QString text);
  // The script that hands `text` to the page as a 'vexal-host' event.
  static QString hostEventScript(const QString &text);
  // The origins whose main frame the main view's `vexal` handler listens to.
  static QStringList mainMessageOrigins();

  // ---- shortcuts ----
  void handleShortcut(const QString &name, KeySource source);
  QCoro::Task<> toggleFullScreen();
  void goHome();
  void setPanelFocused(bool focused);

  // ---- side panel ----
  bool openPanel(const QString &url);
  void hidePanel();
  void panelBack();
  void panelForward();
  void panelReload();
  void onPanelCreated(web::WebViewHandle *view);
  void onPanelState(const std::optional<QString> &title = std::nullopt);
  void onPanelRendererGone();

  // ---- windows nobody shows ----
  void sinkWindow(int id);
  void releaseSinkWindow(int id);

  // ---- images, phone, pixel ratio, account ----
  QCoro::Task<QVariantList> collectPageImages();
  void setPreparingSendToPhone(bool preparing);
  QCoro::Task<std::optional<QString>> relayToken();
  void setHostDpr(double ratio);
  void setAccountMenuOpen(bool open);
  void toggleAccountMenu() { setAccountMenuOpen(!_accountMenuOpen); }
  QCoro::Task<> switchGoogleAccount();

  // ---- pictures kept across a reload ----
  // The pictures the page had made before it started again (a reload, F5, Ctrl+Home, a lost
  // renderer), until the user saves them or lets the notice go.
  const QList<KeptPicture> &keptBeforeReload() const { return _keptBeforeReload; }
  QCoro::Task<> saveKeptPictures();
  void showKeptPictures();
  void closeKeptPictures();

  // ---- downloads (through the download saver) ----
  void saveDataUrl(const QString &dataUrl, const QString &name);
  void saveDownload(const web::DownloadStart &download);
  // A download a page in the side panel or a sign-in popup started: the engine carries it into
  // the Downloads folder, within their quota only.
  void saveSideDownload(web::EngineDownload *download);

 signals:
  void readyChanged(bool ready);
  // The splash: shown or hidden, its text, and each new cycle.
  void splashVisibleChanged(bool visible);
  void splashStatusChanged();
  void splashGenerationChanged(int generation);
  // The main view's address (and with it whether it shows the studio page).
  void currentMainUrlChanged();
  // The side panel: mounted once, shown or hidden, its page's title and history.
  void panelMountedChanged(bool mounted);
  void panelVisibleChanged(bool visible);
  void panelTitleChanged(const QString &title);
  void panelCanGoBackChanged(bool canGoBack);
  // The sidebar controls follow the page's scale; the account menu.
  void pageScaleChanged(double scale);
  void accountMenuOpenChanged(bool open);
  // The studio is busy and takes no input meanwhile.
  void collectingImagesChanged(bool collecting);
  void preparingSendToPhoneChanged(bool preparing);
  // A window nobody shows waits for a sink to take it; a sink lets it go with releaseSinkWindow.
  void windowSunk(int windowId);
  // A page's window becomes a sign-in popup over the studio.
  void signInPopupRequested(const web::NewWindowRequest &request);
  // An address for the system's own application (a mail link).
  void externalOpenRequested(const QUrl &url);
  // The standalone studio ends the process with `code`.
  void quitRequested(int code);
  // The pictures kept from before a reload, or none left to offer.
  void keptBeforeReloadChanged();
  // The user asked to see the kept pictures (by their SHA-1) in the history.
  void keptPicturesShowRequested(const QList<QByteArray> &sha1s);

 private:
  // The inner machinery.
  SplashCycle _splash;
  LivenessProbe _probe;
  PanelState _panel;
  ImageCollection _images;
  Timings _timings;
  QElapsedTimer _clock;
  StudioMessages *_mainReader;
  StudioMessages *_panelReader;
  std::optional<StudioScripts> _scripts;
  const std::optional<QString> _embeddedUrl;
  const TokenSource _tokenSource;
  bool _active = true;
  bool _ready = false;
  QString _dataDir;
  QPointer<web::WebViewHandle> _mainView;
  std::optional<QString> _pendingMainUrl;
  std::optional<QString> _currentMainUrl;
  QString _homeUrl;
  bool _signInRedirected = false;
  QList<int> _sinkWindows;
  bool _accountMenuOpen = false;
  bool _preparingSendToPhone = false;
  double _pageScale = 1.0;
  double _hostDpr = 1.0;
  ShortcutGate _shortcuts;
  DownloadAllowance _sideDownloads;
  bool _disposed = false;
  QPointer<QWidget> _dialogHost;
  StudioDialogs *_dialogs;
  DownloadSaver *_downloads;
  PictureKeeper *_keeper = nullptr;
  TextParts _madeParts{ImageCollection::maxPictureChars, ImageCollection::maxPictureChars * 2,
                       TextParts::Budget::held};
  QList<KeptPicture> _keptBeforeReload;
  StudioDiagnostics *_diagnostics;
  SendToPhoneFeed *_phoneFeed;

  QCoro::Task<bool> _checkWebEngine();
  void _onWatchdog();
  void _loadMain(const QString &url);
  void _setMainUrl(const std::optional<QString> &url);
  void _onReady();
  void _onSignIn(const QString &url);
  void _onPageDpr(double value);
  void _onProbeLost(bool hung);
  void _hear(web::WebViewHandle *view, StudioMessages *reader, KeySource keys);
  void _listen(StudioMessages *reader, KeySource keys);
  void _onPictureMade(const QString &src, const QString &name);
  // The page loads again: what it made before is offered back.
  void _pageStartsAgain();
  void _runShortcut(const QString &name, bool panelHadFocus, bool fromPanel);
  void _showPopup(const web::NewWindowRequest &request);
  void _log(const QString &line);
};
