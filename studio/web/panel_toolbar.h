#pragma once

#include <QWidget>

class QLabel;
class ToolbarButton;

// The side panel's toolbar: Back (only when the page can go back), Forward, Reload, the page's
// title and Close. It shows the state it is given and reports its presses.
class PanelToolbar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int barHeight = 52;

  explicit PanelToolbar(QWidget *parent = nullptr);

  ToolbarButton *backButton() const { return _back; }
  ToolbarButton *forwardButton() const { return _forward; }
  ToolbarButton *reloadButton() const { return _reload; }
  ToolbarButton *closeButton() const { return _close; }
  QLabel *titleLabel() const { return _title; }
  // The whole title, before it is cut to the room the bar leaves it.
  QString fullTitle() const { return _fullTitle; }

  void setTitle(const QString &title);
  void setCanGoBack(bool canGoBack);

 signals:
  void backRequested();
  void forwardRequested();
  void reloadRequested();
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void showTitle();

  ToolbarButton *_back;
  ToolbarButton *_forward;
  ToolbarButton *_reload;
  ToolbarButton *_close;
  QLabel *_title;
  QString _fullTitle;
};
