#pragma once

#include "ui/curves.h"

#include <QEasingCurve>

// How a screen enters (and, reversed, leaves) the screen stack.
struct ScreenTransition {
  enum class Kind {
    none,          // appears at once
    fade,          // fades in over `durationMs` along `curve`
    platformPage,  // the desktop's page transition: a short fade while rising into place
  };

  Kind kind = Kind::platformPage;
  int durationMs = 300;
  QEasingCurve curve = curves::fastOutSlowIn();

  static ScreenTransition none() { return {Kind::none, 0, QEasingCurve::Linear}; }
  static ScreenTransition fade(int durationMs, const QEasingCurve &curve = curves::easeInOut()) {
    return {Kind::fade, durationMs, curve};
  }
  static ScreenTransition platformPage() { return {}; }
};
