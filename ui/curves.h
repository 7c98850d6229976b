#pragma once

#include <QEasingCurve>

// The easing curves the screens name, as cubic Bézier splines with the usual control points.
namespace curves {

// ease in and out: (0.42, 0) (0.58, 1)
QEasingCurve easeInOut();
// ease out: (0, 0) (0.58, 1)
QEasingCurve easeOut();
// ease out cubic: (0.215, 0.61) (0.355, 1)
QEasingCurve easeOutCubic();
// ease in and out cubic: (0.645, 0.045) (0.355, 1)
QEasingCurve easeInOutCubic();
// fast out, slow in: (0.4, 0) (0.2, 1)
QEasingCurve fastOutSlowIn();

// The value of `curve` over the part [begin, end] of a run at progress t (0..1): 0 before the
// part, 1 after it.
qreal interval(qreal t, qreal begin, qreal end, const QEasingCurve &curve);

}  // namespace curves
