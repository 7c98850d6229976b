#pragma once

#include <QString>

// What the UI thread is busy with, in words, for lines that report on it (a stall, for one): the
// screen on top and the actions in progress. Kept on the UI thread only.
class UiActivity {
 public:
  static void setScreen(const QString &name);
  // "HomeScreen", "StudioSurface: collecting page images", or "starting" before any screen.
  static QString describe();

  // An action in progress for as long as the scope lives (coroutines may hold one across their
  // waits; scopes may end in any order).
  class Scope {
   public:
    explicit Scope(QString action);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

   private:
    quint64 _id;
  };
};
