#pragma once

#include "screens/widgets/showcase_card_data.h"

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSize>

class QPainter;

// Draws one showcase card (240 × 300, corners rounded 22), layers from the bottom: the picture
// cropped to fill (or the palette's diagonal gradient), the fine grid, a soft white glow, the
// label chip, the heart chip and the handle bar; under it a soft shadow in the palette's dark
// colour.
class ShowcaseCardView {
 public:
  static constexpr int width = 240;
  static constexpr int height = 300;
  static constexpr qreal radius = 22;
  // Room around the card that its shadow needs.
  static constexpr int shadowMargin = 60;

  // The picture of `path` decoded at `pixels`, cropped to fill it; a null image when the file
  // cannot be decoded.
  static QImage loadPicture(const QString &path, const QSize &pixels);

  // The card's face (without its shadow) into `card`.
  static void paintFace(QPainter &p, const QRectF &card, const ShowcaseCardData &data,
                        const QImage &picture);
  // The card with its shadow as a pixmap of (card + 2 × shadowMargin) logical pixels at `dpr`;
  // the card sits at (shadowMargin, shadowMargin).
  static QPixmap render(const ShowcaseCardData &data, qreal dpr);
  // The same card with its picture already decoded at the card's size in pixels (none: the
  // colours only).
  static QPixmap render(const ShowcaseCardData &data, qreal dpr, const QImage &picture);
  // The card's picture decoded at its size in pixels; a null image for a colour card. Safe on a
  // worker thread.
  static QImage decodePicture(const ShowcaseCardData &data, qreal dpr);
};
