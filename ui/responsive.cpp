/*
 * Classifies windows as tablet-sized by their shorter side.
 */
#include "ui/responsive.h"

#include <QWidget>

#include <algorithm>

bool Responsive::isTablet(const QSize &windowSize) {
  return std::min(windowSize.width(), windowSize.height()) >= 600;
}

bool Responsive::isTablet(const QWidget *widget) { return isTablet(windowSize(widget)); }

QSize Responsive::windowSize(const QWidget *widget) {
  // Null gives an empty size, so isTablet answers false.
  return widget ? widget->window()->size() : QSize();
}
