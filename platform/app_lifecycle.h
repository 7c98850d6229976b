#pragma once

#include <QObject>

// Application lifecycle notifications. resumed: the window is shown and has the focus; inactive:
// it is shown but another program has the focus; paused: nobody can see it (minimised, hidden,
// or the desktop's screen is locked or blanked by the idle screen saver).
class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  enum class State { resumed, inactive, paused };
  Q_ENUM(State)

  using QObject::QObject;
  virtual State state() const = 0;

 signals:
  void stateChanged(AppLifecycle::State state);
};
