/*
 * Lays one content widget over itself, filling it or, on tablets, centred in a column capped at
 * the maximum width inside the padding. _contentRect computes that column for a size; _place
 * applies it on resize, show and layout requests, and heightForWidth uses the same rule so layouts
 * get heights for the width the content really gets.
 */
#include "ui/centered_max_width.h"

#include "ui/responsive.h"

#include <QEvent>

#include <algorithm>

CenteredMaxWidth::CenteredMaxWidth(QWidget *content, int maxWidth, QMargins padding,
                                   QWidget *parent)
    : QWidget(parent), _content(content), _maxWidth(maxWidth), _padding(padding) {
  content->setParent(this);
  QSizePolicy policy = content->sizePolicy();
  setSizePolicy(policy);
}

QRect CenteredMaxWidth::_contentRect(const QSize &size) const {
  if (!Responsive::isTablet(this)) return QRect(QPoint(0, 0), size);
  const QRect inner = QRect(QPoint(0, 0), size).marginsRemoved(_padding);
  const int w = std::min(_maxWidth, inner.width());
  // Example: 1000 wide with 20 px side padding and a 600 cap gives inner width 960, so the column
  // is 600 wide at x = 20 + 180 = 200.
  return QRect(inner.left() + (inner.width() - w) / 2, inner.top(), w, inner.height());
}

void CenteredMaxWidth::_place() {
  if (_content) _content->setGeometry(_contentRect(size()));
}

QSize CenteredMaxWidth::sizeHint() const {
  return _content ? _content->sizeHint().grownBy(_padding) : QSize();
}

QSize CenteredMaxWidth::minimumSizeHint() const {
  return _content ? _content->minimumSizeHint().grownBy(_padding) : QSize();
}

bool CenteredMaxWidth::hasHeightForWidth() const {
  return _content && _content->hasHeightForWidth();
}

int CenteredMaxWidth::heightForWidth(int width) const {
  if (!_content) return -1;
  // Only the column width is read here, and it does not depend on the height passed.
  const int w = _contentRect(QSize(width, 1000)).width();
  const int h = _content->heightForWidth(w);
  return h < 0 ? -1 : h + (Responsive::isTablet(this) ? _padding.top() + _padding.bottom() : 0);
}

void CenteredMaxWidth::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _place();
}

bool CenteredMaxWidth::event(QEvent *event) {
  // The window class can change without this widget changing size (a window resize that only
  // moves the shortest side across 600).
  if (event->type() == QEvent::LayoutRequest) {
    // The content's size wishes changed: pass them on to whoever lays this widget out.
    updateGeometry();
    _place();
  } else if (event->type() == QEvent::Show) {
    _place();
  }
  return QWidget::event(event);
}
