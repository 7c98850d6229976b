#pragma once

#include <QObject>

// Application lifecycle notifications: the app came to the foreground or left it.
class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  enum class State { resumed, inactive, hidden };
  Q_ENUM(State)

  using QObject::QObject;
  virtual State state() const = 0;

 signals:
  void stateChanged(AppLifecycle::State state);
};
