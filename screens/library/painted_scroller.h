#pragma once

class QAbstractScrollArea;

namespace libraryui {

// Makes `area` one of the library's painted scrollers: no frame, focus from Tab and clicks, no
// horizontal bar, the screen's background behind the rows, and a thin grey vertical bar.
void setUpPaintedScroller(QAbstractScrollArea *area);

}  // namespace libraryui
