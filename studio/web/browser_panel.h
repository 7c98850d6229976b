#pragma once

#include "platform/web/user_script.h"

#include <QList>
#include <QWidget>

class PanelToolbar;

namespace web {
class BrowserView;
}

// The side panel beside the page's sidebar: a toolbar over a browser view that shows the links
// the studio page opens. It keeps no state of its own: the shell hands its view's events and its
// toolbar's presses to the controller and the panel's state back to the toolbar. It lives from
// the panel's first opening to the end of the studio; hidden, it keeps its page and history.
class BrowserPanel : public QWidget {
  Q_OBJECT
 public:
  explicit BrowserPanel(const QList<web::UserScript> &scripts, QWidget *parent = nullptr);
  ~BrowserPanel() override;

  PanelToolbar *toolbar() const { return _toolbar; }
  web::BrowserView *browserView() const { return _view; }

 signals:
  // A press anywhere in the panel, before the page sees it: the panel takes the next shortcut key.
  void pressed();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  PanelToolbar *_toolbar;
  web::BrowserView *_view;
};
