#pragma once

#include "studio/app/popup_request.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class MainWebView;
class SplashView;
class StudioController;

// Draws the studio from its controller's fields as a stack of layers, bottom to top: black fill,
// "main", "sinks", "panel", "send", "account", "menu-barrier", "menu", "collecting", "splash". A
// layer keeps its widget (and a web view its page) while other layers come and go. The shell also
// catches the studio's shortcut keys before the focused widget, reports the window's pixel ratio,
// and lends the controller its dialogs' context and the popup callback.
class StudioShell : public QWidget {
  Q_OBJECT
 public:
  // Builds the widget of a layer another part of the studio provides (the side panel, the sidebar
  // buttons, the account menu). The studio's own parts are built in; a factory set here replaces
  // one (tests), and setting none brings the built-in part back.
  using LayerFactory = std::function<QWidget *(StudioController *, QWidget *parent)>;
  using PopupFactory =
      std::function<void(StudioController *, const PopupRequest &, QWidget *shell)>;
  static void setLayerFactory(const QString &layer, LayerFactory factory);
  static void setPopupFactory(PopupFactory factory);

  explicit StudioShell(StudioController *controller, QWidget *parent = nullptr);
  ~StudioShell() override;

  StudioController *controller() const { return _controller; }
  // The widget of a layer, or none while the layer is not shown.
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

 signals:
  // The shell's first picture (the splash over black) is on screen.
  void firstFramePainted();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void sync();
  void place();
  QWidget *ensure(const QString &name, const std::function<QWidget *()> &make);
  void drop(const QString &name);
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
  QHash<QString, QPointer<QWidget>> _layers;
  bool _firstFramePainted = false;
};
