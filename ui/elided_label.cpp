/*
 * Keeps the full text in _full and shows an elided copy, recomputed by refresh() whenever the
 * text, the width or the font changes.
 */
#include "ui/elided_label.h"

#include <QEvent>

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {
  setWordWrap(false);
  // Plain text without wrapping keeps one line whose characters elidedText measures; the ignored
  // horizontal policy lets layouts shrink it below its text.
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text) {
  _full = text;
  setAccessibleName(text);
  refresh();
}

QSize ElidedLabel::minimumSizeHint() const {
  // As narrow as an ellipsis: the layout may give it any width and it still reads.
  return {fontMetrics().horizontalAdvance(QChar(0x2026)), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
  QLabel::resizeEvent(event);
  refresh();
}

void ElidedLabel::changeEvent(QEvent *event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) refresh();
}

void ElidedLabel::refresh() {
  const int room = contentsRect().width();
  const QString shown = fontMetrics().elidedText(_full, Qt::ElideRight, room);
  setToolTip(shown == _full ? QString() : _full);
  QLabel::setText(shown);
}
