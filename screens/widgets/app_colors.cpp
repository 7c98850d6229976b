/*
 * Builds the two shared shadows; the card shadow takes its colour from text() with alpha forced to
 * 0.05, so it follows any change to that colour.
 */
#include "screens/widgets/app_colors.h"

BoxShadow AppColors::cardShadow(qreal y, qreal blur) {
  QColor c = text();
  c.setAlphaF(0.05);
  return BoxShadow{c, QPointF(0, y), blur, 0};
}

BoxShadow AppColors::accentShadow(qreal blur, qreal y) {
  return BoxShadow{QColor(0xFF, 0xC1, 0x07, 0x59), QPointF(0, y), blur, 0};
}
