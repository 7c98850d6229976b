#pragma once

#include <QPointer>
#include <QWidget>

class StudioController;

namespace web {
class BrowserView;
}

// The studio page's browser view: made with the studio's settings and the main view's scripts,
// it decides nothing and forwards every event of the engine to the controller (or, for downloads,
// to the controller's download saver).
class MainWebView : public QWidget {
  Q_OBJECT
 public:
  explicit MainWebView(StudioController *controller, QWidget *parent = nullptr);

  web::BrowserView *browserView() const { return _view; }

 private:
  QPointer<StudioController> _controller;
  web::BrowserView *_view = nullptr;
};
