#pragma once

#include "platform/app_lifecycle.h"

#include <QPointer>
#include <QWidget>

// Lifecycle from the toolkit's application state (which follows the window's activation), the
// window's own state (minimised or hidden) and the desktop's screen saver on the session bus
// (org.freedesktop.ScreenSaver and org.gnome.ScreenSaver: the screen is locked or blanked).
class QtAppLifecycle final : public AppLifecycle {
  Q_OBJECT
 public:
  explicit QtAppLifecycle(QWidget *window = nullptr, QObject *parent = nullptr);
  State state() const override { return _state; }

  static State decide(bool applicationActive, bool windowVisible, bool screenSaverActive);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private slots:
  void onScreenSaverActiveChanged(bool active);

 private:
  void update();
  void update(Qt::ApplicationState app);

  QPointer<QWidget> _window;
  bool _screenSaverActive = false;
  State _state = State::resumed;
};
