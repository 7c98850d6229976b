/*
 * Gives any scroll area the library's shared scroller look through a few properties and one style
 * sheet.
 */
#include "screens/library/painted_scroller.h"

#include <QAbstractScrollArea>

namespace libraryui {

void setUpPaintedScroller(QAbstractScrollArea *area) {
  area->setFrameShape(QFrame::NoFrame);
  area->setFocusPolicy(Qt::StrongFocus);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  // The zero-height add-line and sub-line rules drop the arrow buttons, leaving a 6 px bar whose
  // rounded handle is at least 40 px tall.
  area->setStyleSheet(QStringLiteral(
      "QAbstractScrollArea { background: transparent; }"
      " QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
      " QScrollBar::handle:vertical { background: #D1D5DB; border-radius: 3px; min-height: 40px; }"
      " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
      " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
}

}  // namespace libraryui
