#pragma once

#include <QColor>
#include <QPointF>

// One drop shadow: a blurred copy of a shape's outline in `color`, moved by `offset`.
struct BoxShadow {
  QColor color;
  QPointF offset;
  qreal blurRadius = 0;
  qreal spreadRadius = 0;
};
