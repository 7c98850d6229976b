#pragma once

#include <QPointer>
#include <QWidget>

class PanelToolbar;
class StudioController;

namespace web {
class BrowserView;
}

// The side panel beside the page's sidebar: a toolbar over a browser view that shows the links
// the studio page opens. It keeps no state of its own: it reads the panel's state from the
// controller and hands every event of its view, and every press of its toolbar, to it. It lives
// from the panel's first opening to the end of the studio; hidden, it keeps its page and history.
class BrowserPanel : public QWidget {
  Q_OBJECT
 public:
  explicit BrowserPanel(StudioController *controller, QWidget *parent = nullptr);
  ~BrowserPanel() override;

  PanelToolbar *toolbar() const { return _toolbar; }
  web::BrowserView *browserView() const { return _view; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  QPointer<StudioController> _controller;
  PanelToolbar *_toolbar;
  web::BrowserView *_view;
};
