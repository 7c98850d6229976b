/*
 * Draws the account key's person glyph, a ring for the head and an arc for the shoulders, centred
 * in the key at the page scale.
 */
#include "studio/sidebar/account_button.h"

#include <QPainter>
#include <QPainterPath>

AccountButton::AccountButton(double scale, QWidget *parent)
    : SidebarButton(scale, QStringLiteral("Account"), parent) {
  setObjectName(QStringLiteral("account-button"));
}

void AccountButton::paintPersonGlyph(QPainter &p, const QRectF &area, double s) {
  p.save();
  p.translate(area.topLeft());
  const double w = area.width();
  QPen pen(QColor::fromRgba(ink), 1.7 * s);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The head is a circle of radius 4s centred 5s from the top, so it spans from 1s to 9s.
  p.drawEllipse(QPointF(w / 2, 5 * s), 4 * s, 4 * s);
  // The shoulders: the upper half of an ellipse, from its left end over the top to its right end.
  const QRectF shoulders(QPointF(s, 11 * s), QPointF(w - s, 24 * s));
  QPainterPath path;
  path.arcMoveTo(shoulders, 180);
  path.arcTo(shoulders, 180, -180);
  p.drawPath(path);
  p.restore();
}

void AccountButton::paintContent(QPainter &p, const QRectF &area) {
  const double s = scale();
  // At s = 1 the glyph area is 16 by 18. The shoulder ellipse spans 11 to 24, so its upper half
  // ends at 17.5, inside the 18.
  const QSizeF glyph(16 * s, 18 * s);
  paintPersonGlyph(p, QRectF(area.center() - QPointF(glyph.width() / 2, glyph.height() / 2), glyph),
                   s);
}
