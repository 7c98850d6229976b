#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

// The studio splash's cycles: whether the splash is up and with which text, the generation that
// names the current cycle, the watchdog that belongs to it, and how many cycles in a row ran out.
// A watchdog of an older cycle, or one that runs out after the splash went away, does nothing.
// The fields are read freely; what the shell draws of them (visibility, text, cycle) changes only
// through the methods, which announce each change.
class SplashCycle : public QObject {
  Q_OBJECT
 public:
  explicit SplashCycle(QObject *parent = nullptr);

  bool visible = true;
  std::optional<QString> status;  // none: the animated loading text
  int generation = 0;
  int stuckCount = 0;

  // A new cycle: the splash up without a text, the next generation, and its own watchdog.
  void open(std::chrono::milliseconds watchdog);
  // Ends the cycle with the splash gone; answers whether it was up.
  bool close();
  // Ends the cycle with a text: the splash stays up with it and no watchdog runs.
  void halt(const QString &text);
  void stopWatchdog() { _watchdog.stop(); }

 signals:
  // Each part of the splash the shell draws announces its own change.
  void visibleChanged(bool visible);
  void statusChanged();
  void generationChanged(int generation);
  // The current cycle's watchdog ran out while the splash was still up.
  void stuck();

 private:
  QTimer _watchdog;
  int _watchdogGeneration = 0;
};
