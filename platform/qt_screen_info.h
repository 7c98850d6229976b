/*
 * Declares the ScreenInfo built on the toolkit's screens; watch connects one screen's change
 * signals to changed.
 */
#pragma once

#include "platform/screen_info.h"

class QScreen;

// Displays from the toolkit's screens.
class QtScreenInfo final : public ScreenInfo {
  Q_OBJECT
 public:
  explicit QtScreenInfo(QObject *parent = nullptr);
  QList<DisplayInfo> displays() const override;
  DisplayInfo displayAt(QPoint point) const override;
  DisplayInfo cursorDisplay() const override;

 private:
  void watch(QScreen *screen);
};
