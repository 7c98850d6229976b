/*
 * Builds the named easing curves as one-segment Bézier splines ending at (1, 1), and maps run
 * progress onto part of a run.
 */
#include "ui/curves.h"

#include <QPointF>

#include <algorithm>

namespace curves {
namespace {

QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2) {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return c;
}

}  // namespace

QEasingCurve easeInOut() { return bezier(0.42, 0, 0.58, 1); }
QEasingCurve easeOut() { return bezier(0, 0, 0.58, 1); }
QEasingCurve easeOutCubic() { return bezier(0.215, 0.61, 0.355, 1); }
QEasingCurve easeInOutCubic() { return bezier(0.645, 0.045, 0.355, 1); }
QEasingCurve fastOutSlowIn() { return bezier(0.4, 0, 0.2, 1); }

qreal interval(qreal t, qreal begin, qreal end, const QEasingCurve &curve) {
  // When begin equals end the two checks return before the division. Example: part [0.2, 0.6] at t
  // = 0.4 feeds progress 0.5 to the curve.
  if (t <= begin) return 0;
  if (t >= end) return 1;
  return curve.valueForProgress(std::clamp((t - begin) / (end - begin), 0.0, 1.0));
}

}  // namespace curves
