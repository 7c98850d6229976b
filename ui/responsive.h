#pragma once

#include <QSize>

class QWidget;

// Window classes of the account screens.
class Responsive {
 public:
  // True when the shortest side of the window, in logical pixels, is 600 or more.
  static bool isTablet(const QSize &windowSize);
  static bool isTablet(const QWidget *widget);
  // The size of the window that holds `widget` (the widget's own size for a top-level one).
  static QSize windowSize(const QWidget *widget);
};
