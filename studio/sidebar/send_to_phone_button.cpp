/*
 * Paints the Send to phone key: a phone outline with a dot near its bottom, then the bold label.
 * The glyph and the label are centred together as one row at the page scale.
 */
#include "studio/sidebar/send_to_phone_button.h"

#include "ui/accessibility.h"

#include <QFontMetricsF>
#include <QPainter>

SendToPhoneButton::SendToPhoneButton(double scale, QWidget *parent)
    : SidebarButton(scale, QStringLiteral("Send images to your phone with a QR code"), parent) {
  setObjectName(QStringLiteral("send-to-phone-button"));
  setText(QStringLiteral("Send to phone"));
  a11y::describe(this, text(), tooltipText());
}

void SendToPhoneButton::paintPhoneGlyph(QPainter &p, const QRectF &area, double s) {
  p.save();
  const double stroke = 1.6 * s;
  p.setPen(QPen(QColor::fromRgba(ink), stroke));
  p.setBrush(Qt::NoBrush);
  // The outline is inset by half the stroke so the pen's full width stays inside area.
  const QRectF outline = area.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  p.drawRoundedRect(outline, 3 * s, 3 * s);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ink));
  p.drawEllipse(QPointF(area.left() + area.width() / 2, area.bottom() - 4 * s), 1.3 * s, 1.3 * s);
  p.restore();
}

void SendToPhoneButton::paintContent(QPainter &p, const QRectF &area) {
  const double s = scale();
  QFont font = p.font();
  // The label is 13.333 page pixels times the scale, rounded, with 1 as the floor for very small
  // scales.
  font.setPixelSize(std::max(1, qRound(13.333 * s)));
  font.setWeight(QFont::Bold);
  const QFontMetricsF metrics(font);
  const double glyphW = 16 * s, glyphH = 20 * s, gap = 8 * s;
  const double rowW = glyphW + gap + metrics.horizontalAdvance(text());
  // Centres glyph, gap and measured label as one row. Example: at scale 1 with a 100-pixel label,
  // rowW is 124, so in a 172-wide key the glyph starts 24 from the left.
  const double left = area.left() + (area.width() - rowW) / 2;
  paintPhoneGlyph(p, QRectF(left, area.center().y() - glyphH / 2, glyphW, glyphH), s);
  p.setFont(font);
  p.setPen(QColor::fromRgba(ink));
  p.drawText(QRectF(left + glyphW + gap, area.top(), rowW - glyphW - gap, area.height()),
             Qt::AlignLeft | Qt::AlignVCenter, text());
}
