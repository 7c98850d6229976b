#pragma once

#include "platform/web/new_window_request.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AccountButton;
class AccountMenuCard;
class AuthPopup;
class KeptPicturesNotice;
class BrowserPanel;
class MainWebView;
class PopupSinks;
class SendToPhoneButton;
class SplashView;
class StudioController;

// Shows the studio's controller as a stack of layers, bottom to top: black fill, the main view,
// the window sinks, the side panel, "Send to phone", the account key, the notice of pictures kept
// from before a reload, the account menu's barrier and the menu, the busy blocker, the splash. Each
// layer follows the part of the controller's state it shows, through that part's own change signal;
// a layer keeps its widget (and a web view its page) while other layers come and go. The views know
// nothing of the controller: the shell wires each of them to it in one call. The shell also catches
// the studio's shortcut keys before the focused widget, reports the window's pixel ratio, lends the
// controller the widget its dialogs open over, and shows the sign-in popups the studio's pages ask
// for.
class StudioShell : public QWidget {
  Q_OBJECT
 public:
  explicit StudioShell(StudioController *controller, QWidget *parent = nullptr);
  ~StudioShell() override;

  StudioController *controller() const { return _controller; }
  // The widget of a layer by its name ("main", "sinks", "panel", "send", "account", "kept",
  // "menu-barrier", "menu", "collecting", "splash"), or none while the layer is not shown.
  QWidget *layer(const QString &name) const;
  MainWebView *mainWebView() const;
  SplashView *splashView() const;

  // The system back request: answers true when the shell refuses it (standalone mode, with the
  // panel visible or the account menu open) and then acts on it.
  bool onBackRequested();
  // What the shell does with a refused back request: close the menu, else go back in the panel or
  // hide it.
  void actOnRefusedBack();

  // The layers' rule for the sidebar controls.
  static bool sidebarFits(double height, double scale);

  // Wires a view to the controller: the view's events go to the controller, and the controller's
  // state the view shows comes back to it.
  static void wire(StudioController *controller, MainWebView *main);
  static void wire(StudioController *controller, BrowserPanel *panel);
  static void wire(StudioController *controller, PopupSinks *sinks);
  static void wire(StudioController *controller, AuthPopup *popup);

 signals:
  // The shell's first picture (the splash over black) is on screen.
  void firstFramePainted();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void showPage();
  void showPanel();
  void showControls();
  void showMenu();
  void showBusy();
  void showKept();
  void showSplash();
  void restack();
  void place();
  void showSignInPopup(const web::NewWindowRequest &request);
  void openSendToPhone();
  bool handleKey(QKeyEvent *event);
  void handlePress(QObject *watched, QMouseEvent *event);
  void onFirstFrame();
  void meterSplashDuringLoad(MainWebView *main);

  // The splash's clock and frame count when the main page started loading under it.
  struct SplashMark {
    double seconds = 0;
    qint64 frames = 0;
  };

  QPointer<StudioController> _controller;
  std::optional<SplashMark> _splashAtLoadStart;
  bool _firstFramePainted = false;
  QPointer<MainWebView> _main;
  QPointer<PopupSinks> _sinks;
  QPointer<BrowserPanel> _panel;
  QPointer<SendToPhoneButton> _send;
  QPointer<AccountButton> _account;
  QPointer<KeptPicturesNotice> _kept;
  QPointer<QWidget> _menuBarrier;
  QPointer<AccountMenuCard> _menu;
  QPointer<QWidget> _collecting;
  QPointer<SplashView> _splash;
};
