#pragma once

#include <QHash>
#include <QString>

#include <chrono>

// Which shortcut keys act: only the host's own keys (the names come from pages, so nothing else is
// remembered), and a key only once within the debounce (the shell and a page often both catch
// the same press).
class ShortcutGate {
 public:
  // Whether `name` pressed at `now` (monotonic milliseconds) acts; a key that acts is remembered.
  bool pass(const QString &name, qint64 now, std::chrono::milliseconds debounce);
  // The last time each known key acted.
  const QHash<QString, qint64> &lastAt() const { return _lastAt; }

 private:
  QHash<QString, qint64> _lastAt;
};
