#pragma once

#include "screens/widgets/app_nav_tab.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// The account screens' bottom bar: Home, Library, the centre slot and Alerts. Each entry pushes
// or pops whole screens on the screen stack; it is not a tab container.
class AppBottomNav : public QWidget {
  Q_OBJECT
 public:
  // `centre` goes into the middle slot (none gives the placeholder button); `homeAction`, when
  // given, runs instead of the Home entry's navigation.
  explicit AppBottomNav(AppNavTab current, QWidget *centre = nullptr,
                        std::function<void()> homeAction = {}, QWidget *parent = nullptr);

  AppNavTab current() const { return _current; }
  void setHomeAction(std::function<void()> action) { _homeAction = std::move(action); }

  // Left and right padding of the entries: on tablets (window width − 760) / 2 when that is more
  // than 8, otherwise 8.
  static int horizontalPaddingFor(const QSize &windowSize);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void _goHome();
  void _goLibrary();
  void _goAlerts();
  void _layoutEntries();

  AppNavTab _current;
  std::function<void()> _homeAction;
  QList<QWidget *> _slots;  // Home, Library, centre, Alerts
  QPointer<QWidget> _centre;
};
