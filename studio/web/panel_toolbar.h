#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class StudioController;
class ToolbarButton;

// The side panel's toolbar: Back (only when the page can go back), Forward, Reload, the page's
// title and Close. It reads the panel's state from the controller and redraws when it changes.
class PanelToolbar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int barHeight = 52;

  explicit PanelToolbar(StudioController *controller, QWidget *parent = nullptr);

  ToolbarButton *backButton() const { return _back; }
  ToolbarButton *forwardButton() const { return _forward; }
  ToolbarButton *reloadButton() const { return _reload; }
  ToolbarButton *closeButton() const { return _close; }
  QLabel *titleLabel() const { return _title; }
  // The whole title, before it is cut to the room the bar leaves it.
  QString fullTitle() const { return _fullTitle; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void sync();
  void showTitle();

  QPointer<StudioController> _controller;
  ToolbarButton *_back;
  ToolbarButton *_forward;
  ToolbarButton *_reload;
  ToolbarButton *_close;
  QLabel *_title;
  QString _fullTitle;
};
