/*
 * Places the layout's items at their size hints, in rows that wrap. One routine, _place, does both
 * jobs: it positions the items when the layout gets its rectangle, and it measures the height a
 * width needs without moving anything. The drawn rows and the reported height therefore always
 * agree.
 */
#include "studio/phone/tile_flow_layout.h"

#include <QWidget>

TileFlowLayout::TileFlowLayout(QWidget *parent) : QLayout(parent) { setSpacing(0); }

TileFlowLayout::~TileFlowLayout() { qDeleteAll(_items); }

void TileFlowLayout::addItem(QLayoutItem *item) { _items.append(item); }

QLayoutItem *TileFlowLayout::takeAt(int index) {
  if (index < 0 || index >= _items.size()) return nullptr;
  return _items.takeAt(index);
}

void TileFlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  _place(rect, true);
}

QSize TileFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem *item : _items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int TileFlowLayout::_place(const QRect &rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem *item : _items) {
    const QSize size = item->sizeHint();
    // An item wraps only when it is not first in its row, so an item wider than the area still
    // gets a row of its own. Example: in an area 300 wide, items 120 wide sit at x 0 and 120; the
    // third would start at 240 and reach 360, past 300, so it wraps.
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width();
    rowHeight = qMax(rowHeight, size.height());
  }
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}
