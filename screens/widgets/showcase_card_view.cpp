/*
 * Paints a showcase card into a transparent pixmap. render sizes the pixmap to the card plus its
 * shadow margin and draws the shadow in the palette colour. paintFace then clips to the rounded
 * card and stacks, from the bottom, the picture or a gradient, a cached grid-and-glow overlay and
 * the label chip. It then drops the clip for the heart chip and the handle. decodePicture and
 * loadPicture supply the picture already sized to the card in device pixels, which paintFace
 * stretches onto the card rect. The overlay is one function-static image shared by every call.
 */
#include "screens/widgets/showcase_card_view.h"

#include "screens/widgets/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/material_icons.h"
#include "ui/painting.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace {

// Used both to measure the chip text and to draw it, so the elided width and the drawn text agree.
QFont labelFont() { return AppFonts::sans(11, QFont::Bold, 0.2); }

// Fine white lines every 14 logical pixels across the whole card.
void paintGrid(QPainter &p, const QRectF &card) {
  p.save();
  p.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.07)), 0.6));
  // Both loops include the far edge. A 240 × 300 card gets vertical lines at 0, 14, …, 238 (18
  // lines) and horizontal ones at 0 … 294 (22 lines).
  for (qreal x = 0; x <= card.width(); x += 14)
    p.drawLine(QPointF(card.left() + x, card.top()), QPointF(card.left() + x, card.bottom()));
  for (qreal y = 0; y <= card.height(); y += 14)
    p.drawLine(QPointF(card.left(), card.top() + y), QPointF(card.right(), card.top() + y));
  p.restore();
}

// A 170 × 170 white glow, centred horizontally, a little below the middle.
void paintGlow(QPainter &p, const QRectF &card) {
  constexpr qreal size = 170;
  // Scaling the centring offset by 1.35 pushes the glow down. For a 300-high card the top is (300
  // − 170) / 2 × 1.35 = 87.75, so the centre sits at 172.75 instead of 150.
  const qreal top = card.top() + (card.height() - size) / 2 * (1 + 0.35);
  const QPointF centre(card.center().x(), top + size / 2);
  QRadialGradient glow(centre, size / 2);
  glow.setColorAt(0, QColor(255, 255, 255, qRound(255 * 0.18)));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(centre, size / 2, size / 2);
}

// The grid and the glow are the same on every card of a size: drawn once per size and density,
// already cut to the card's corners.
const QImage &gridAndGlow(const QSizeF &card, qreal dpr) {
  static QImage overlay;
  // Reused only while the logical size and the device pixel ratio both match the request; any
  // change repaints the whole overlay.
  if (overlay.isNull() || overlay.devicePixelRatio() != dpr || overlay.deviceIndependentSize() != card) {
    // Pixel size is the logical size times dpr, e.g. 240 × 300 at 2.0 gives 480 × 600. Setting the
    // ratio lets the painter below work in logical units.
    overlay = QImage((card * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    overlay.setDevicePixelRatio(dpr);
    // The image starts uninitialised, so it is cleared before drawing.
    overlay.fill(Qt::transparent);
    QPainter p(&overlay);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), card);
    // Clipping here cuts the grid and glow to the rounded corners once, when the overlay is built.
    p.setClipPath(painting::roundedRect(area, ShowcaseCardView::radius));
    paintGrid(p, area);
    paintGlow(p, area);
  }
  return overlay;
}

void paintLabelChip(QPainter &p, const QRectF &card, const QString &label) {
  const QFontMetricsF fm(labelFont());
  // The width left for text after the outer margins, paddings, icon and gap: 240 − 28 − 10 − 14 −
  // 6 − 10 = 172 on a standard card.
  const qreal maxText = card.width() - 2 * 14 - 10 - 14 - 6 - 10;
  const QString text = fm.elidedText(label, Qt::ElideRight, maxText);
  // Left padding, icon, gap, text and right padding. At most 10 + 14 + 6 + 172 + 12 = 214, which
  // still fits inside the card's 14-pixel margins.
  const qreal chipWidth = 10 + 14 + 6 + fm.horizontalAdvance(text) + 12;
  const QRectF chip(card.left() + 14, card.top() + 14, chipWidth, 28);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x11, 0x18, 0x27, 0xB3));
  p.drawRoundedRect(chip, 14, 14);
  // A 14-pixel icon placed 7 down in a 28-high chip sits vertically centred.
  MaterialIcons::paint(p, QRectF(chip.left() + 10, chip.top() + 7, 14, 14),
                       MaterialIcons::autoAwesome, AppColors::accent(), 14);
  p.setFont(labelFont());
  p.setPen(Qt::white);
  // The text starts after the padding, icon and gap (10 + 14 + 6 = 30).
  p.drawText(QRectF(chip.left() + 30, chip.top(), chipWidth - 30, chip.height()),
             Qt::AlignVCenter | Qt::AlignLeft, text);
}

void paintHeartChip(QPainter &p, const QRectF &card) {
  const QRectF chip(card.right() - 14 - 40, card.bottom() - 14 - 40, 40, 40);
  // The shadow radius of 20 is half the chip's 40-pixel side, so it follows the circle.
  painting::drawShadow(p, chip, 20, BoxShadow{QColor(0, 0, 0, 0x30), QPointF(0, 4), 10, 0});
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(chip);
  MaterialIcons::paint(p, chip, MaterialIcons::favoriteBorder, AppColors::text(), 20);
}

void paintHandle(QPainter &p, const QRectF &card) {
  // A 36 × 4 bar centred horizontally, its bottom 4 pixels above the card's bottom edge.
  const QRectF bar(card.center().x() - 18, card.bottom() - 4 - 4, 36, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, qRound(255 * 0.18)));
  p.drawRoundedRect(bar, 2, 2);
}

}  // namespace

QImage ShowcaseCardView::loadPicture(const QString &path, const QSize &pixels) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  // Without a known source size or a usable target, the whole image is decoded and then cropped by
  // coverCrop.
  if (!full.isValid() || pixels.isEmpty()) return painting::coverCrop(reader.read(), pixels);
  // The reader scales while decoding (cheap for JPEG) and keeps only the middle that fills.
  const QSize cover = full.scaled(pixels, Qt::KeepAspectRatioByExpanding);
  reader.setScaledSize(cover);
  reader.setScaledClipRect(
      QRect(QPoint((cover.width() - pixels.width()) / 2, (cover.height() - pixels.height()) / 2),
            pixels));
  return reader.read();
}

void ShowcaseCardView::paintFace(QPainter &p, const QRectF &card, const ShowcaseCardData &data,
                                 const QImage &picture) {
  // save and restore leave the caller's painter state (clip, hints, pen, brush) as it was.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setClipPath(painting::roundedRect(card, radius));
  if (!picture.isNull()) {
    // The picture is stretched to the card rect; decodePicture sizes it to the card times dpr so
    // this is close to 1:1.
    p.drawImage(card, picture);
  } else {
    QLinearGradient gradient(card.topLeft(), card.bottomRight());
    // The first palette colour is at the top-left, the second at the bottom-right; render also
    // uses the second for the shadow.
    gradient.setColorAt(0, data.colors[0]);
    gradient.setColorAt(1, data.colors[1]);
    p.fillRect(card, gradient);
  }
  // The overlay is requested at the target device's ratio, so its pixels match the device's.
  p.drawImage(card.topLeft(), gridAndGlow(card.size(), p.device()->devicePixelRatioF()));
  paintLabelChip(p, card, data.label);
  // The heart chip's shadow and the handle are drawn without the card clip.
  p.setClipping(false);
  paintHeartChip(p, card);
  paintHandle(p, card);
  p.restore();
}

QPixmap ShowcaseCardView::render(const ShowcaseCardData &data, qreal dpr) {
  // Decodes on the calling thread; callers that decoded elsewhere pass their image to the
  // three-argument overload.
  return render(data, dpr, decodePicture(data, dpr));
}

QImage ShowcaseCardView::decodePicture(const ShowcaseCardData &data, qreal dpr) {
  if (!data.imagePath) return {};
  // E.g. at dpr 1.5 the picture is decoded at 360 × 450 pixels.
  return loadPicture(*data.imagePath, (QSizeF(width, height) * dpr).toSize());
}

QPixmap ShowcaseCardView::render(const ShowcaseCardData &data, qreal dpr, const QImage &picture) {
  // 240 + 120 by 300 + 120, i.e. 360 × 420 logical pixels, leaving 60 on each side for the shadow.
  const QSize logical(width + 2 * shadowMargin, height + 2 * shadowMargin);
  QPixmap pixmap(logical * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card(shadowMargin, shadowMargin, width, height);
  QColor shadow = data.colors[1];
  shadow.setAlphaF(0.35);
  // The shadow is offset 14 down with a blur of 28, which the 60-pixel margin contains.
  painting::drawShadow(p, card, radius, BoxShadow{shadow, QPointF(0, 14), 28, 0});
  paintFace(p, card, data, picture);
  return pixmap;
}
