/*
 * Lets only four known key names act, each at most once per debounce window, and remembers when
 * each press that acted came.
 */
#include "studio/app/shortcut_gate.h"

#include <QStringList>

bool ShortcutGate::pass(const QString &name, qint64 now, std::chrono::milliseconds debounce) {
  static const QStringList knownKeys{QStringLiteral("esc"), QStringLiteral("f5"),
                                     QStringLiteral("home"), QStringLiteral("f11")};
  if (!knownKeys.contains(name)) return false;
  const auto last = _lastAt.constFind(name);
  // Example: with a debounce of 250 and a key that last acted at 1000, a press at 1200 is refused
  // and the window still counts from 1000.
  if (last != _lastAt.cend() && now - *last < debounce.count()) return false;
  _lastAt.insert(name, now);
  return true;
}
