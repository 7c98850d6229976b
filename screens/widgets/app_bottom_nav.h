#pragma once

#include "screens/widgets/app_nav_tab.h"

#include <QPointer>
#include <QWidget>

// The account screens' bottom bar: Home, Library, the centre slot and Alerts. It is not a tab
// container: an entry asks for whole screens (the app flow pushes or pops them).
class AppBottomNav : public QWidget {
  Q_OBJECT
 public:
  // `centre` goes into the middle slot (none gives the placeholder button, which leads home).
  explicit AppBottomNav(AppNavTab current, QWidget *centre = nullptr, QWidget *parent = nullptr);

  AppNavTab current() const { return _current; }

  // Left and right padding of the entries: on tablets (window width − 760) / 2 when that is more
  // than 8, otherwise 8.
  static int horizontalPaddingFor(const QSize &windowSize);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // An entry of another tab was tapped.
  void tabRequested(AppNavTab tab);
  // Home was tapped on the home tab: the screen may act on it (the home screen leaves its studio).
  void currentHomeTapped();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void _tap(AppNavTab tab);
  void _layoutEntries();

  AppNavTab _current;
  QList<QWidget *> _slots;  // Home, Library, centre, Alerts
  QPointer<QWidget> _centre;
};
