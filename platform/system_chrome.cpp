/*
 * Keeps the preferred orientations in one function-local list that the setter overwrites and the
 * getter returns; the UI-mode and overlay-style calls do nothing.
 */
#include "platform/system_chrome.h"

namespace {
QList<SystemChrome::Orientation> &orientations() {
  static QList<SystemChrome::Orientation> o;
  return o;
}
}  // namespace

void SystemChrome::setPreferredOrientations(const QList<Orientation> &o) { orientations() = o; }
void SystemChrome::setEnabledSystemUiMode(UiMode) {}
void SystemChrome::setSystemUiOverlayStyle(const OverlayStyle &) {}
QList<SystemChrome::Orientation> SystemChrome::preferredOrientations() { return orientations(); }
