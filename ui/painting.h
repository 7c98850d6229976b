#pragma once

#include "ui/box_shadow.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QPainter;

// Painting helpers for the account screens: cards, glows, shadows and rounded sheets.
namespace painting {

QPainterPath roundedRect(const QRectF &rect, qreal radius);
// Only the two top corners rounded (sheets, bars).
QPainterPath topRoundedRect(const QRectF &rect, qreal radius);

// Paints `shadow` of the rounded rectangle `rect` (blur as a Gaussian of sigma ≈ blur / 2).
void drawShadow(QPainter &p, const QRectF &rect, qreal radius, const BoxShadow &shadow);
void drawShadow(QPainter &p, const QRectF &rect, qreal radius, const BoxShadow &shadow,
                bool topCornersOnly);

// The alpha of a shadow: the rounded rectangle of `shape`, at 3 sigma + 1 pixels from each side
// of the picture, blurred as a Gaussian of `sigma`. drawShadow builds large ones from a small one.
QImage shadowMask(const QSizeF &shape, qreal radius, int sigma, bool topCornersOnly = false);

// A rounded card: shadow (optional), fill and border (none when the width is 0).
void drawCard(QPainter &p, const QRectF &rect, qreal radius, const QColor &fill,
              const QColor &border = Qt::transparent, qreal borderWidth = 0,
              const std::optional<BoxShadow> &shadow = std::nullopt);

// A small glowing dot: a soft halo of `color` around a solid circle of `diameter`.
void drawGlowDot(QPainter &p, const QPointF &center, qreal diameter, const QColor &color,
                 qreal opacity, qreal glowBlur);

// `image` scaled to cover `pixels` and cropped to its middle, so it fills them without being
// squeezed; a null image stays null.
QImage coverCrop(const QImage &image, const QSize &pixels);

// coverCrop kept between paints: a photo of a thousand pixels scaled on every repaint costs more
// than a frame. Made again only when the picture or the size changes.
class CoverCropCache {
 public:
  const QImage &of(const QImage &image, const QSize &pixels);

 private:
  qint64 _source = 0;
  QSize _pixels;
  QImage _crop;
};

// Text drawn with extra space between letters (in pixels).
void drawSpacedText(QPainter &p, const QPointF &baselineLeft, const QString &text,
                    qreal letterSpacing);

}  // namespace painting
