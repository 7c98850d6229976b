#include "ui/painting.h"

#include <QCache>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace painting {
namespace {

// Three box blurs approximate a Gaussian; each pass over the alpha channel only, through the
// image's bytes (asking the image for each line costs more than the blur itself).
void boxBlurAlpha(QImage &img, int radius) {
  if (radius < 1) return;
  const int w = img.width(), h = img.height();
  uchar *const bits = img.bits();
  const qsizetype bytesPerLine = img.bytesPerLine();
  std::vector<int> line(std::max(w, h));
  const int span = 2 * radius + 1;
  auto pass = [&](bool horizontal) {
    const int outer = horizontal ? h : w, inner = horizontal ? w : h;
    const qsizetype step = horizontal ? 1 : bytesPerLine;
    for (int o = 0; o < outer; ++o) {
      uchar *const first = horizontal ? bits + o * bytesPerLine : bits + o;
      for (int i = 0; i < inner; ++i) line[i] = first[i * step];
      int sum = 0;
      for (int i = 0; i <= radius && i < inner; ++i) sum += line[i];
      for (int i = 0; i < inner; ++i) {
        first[i * step] = uchar(sum / span);
        const int add = i + radius + 1, sub = i - radius;
        sum += (add < inner ? line[add] : 0) - (sub >= 0 ? line[sub] : 0);
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

// A blur radius b spreads like a Gaussian of sigma b / 2; three box passes of radius r give
// sigma ≈ r, so a margin of 3 sigma holds the whole falloff.
int shadowSigma(qreal blurRadius) { return std::max(0, int(std::lround(blurRadius / 2))); }
int shadowMargin(int sigma) { return 3 * sigma + 1; }
// The picture of a shadow: the shape in whole pixels with `margin` on every side.
QSize shadowPictureSize(const QSizeF &shape, int margin) {
  return QSize(int(std::ceil(shape.width())) + 2 * margin,
               int(std::ceil(shape.height())) + 2 * margin);
}

// A shadow's shape, blurred once however many colours it is drawn in.
struct ShadowKey {
  QSize size;
  int radius, blur, spread;
  bool top;
  QString text() const {
    return QStringLiteral("%1x%2/%3/%4/%5/%6")
        .arg(size.width())
        .arg(size.height())
        .arg(radius)
        .arg(blur)
        .arg(spread)
        .arg(top);
  }
};

// Blurred shapes, and shapes tinted in a colour without its alpha, which is applied as the
// painter's opacity when a shadow is drawn: a glow that fades in reuses one picture.
QCache<QString, QImage> &shadowCache() {
  static QCache<QString, QImage> cache(64 * 1024 * 1024 / 4 / 1024);  // in kilo-pixels
  return cache;
}

// Keeps `image` under `key`; the cache may drop a picture larger than itself at once, so the
// caller goes on with its own copy.
void keepShadow(const QString &key, const QImage &image) {
  shadowCache().insert(key, new QImage(image),
                       std::max<qsizetype>(1, image.sizeInBytes() / 4 / 1024));
}

// The blurred mask of a shape of any size, from a small one blurred once and kept: away from its
// corners a rounded rectangle's shadow is the same along each side, so the small shape's middle
// line and column are repeated to the full size. A shape too small to have such a middle is
// blurred whole.
QImage stretchedShadowMask(const QSizeF &shape, qreal radius, int sigma, bool topCornersOnly) {
  const int margin = shadowMargin(sigma);
  // Past `reach` pixels from the shape's edge, neither corner nor blur changes a line.
  const int reach = int(std::ceil(std::max<qreal>(radius, 0))) + margin;
  const int smallest = 2 * reach + 1;
  auto baseLength = [&](qreal length) {
    return length >= smallest ? smallest + (length - std::floor(length)) : length;
  };
  const QSizeF baseShape(baseLength(shape.width()), baseLength(shape.height()));
  const QString baseKey = QStringLiteral("base/%1x%2/%3/%4/%5")
                              .arg(baseShape.width(), 0, 'f', 2)
                              .arg(baseShape.height(), 0, 'f', 2)
                              .arg(radius, 0, 'f', 2)
                              .arg(sigma)
                              .arg(topCornersOnly);
  QImage base;
  if (const QImage *cached = shadowCache().object(baseKey)) {
    base = *cached;
  } else {
    base = shadowMask(baseShape, radius, sigma, topCornersOnly);
    keepShadow(baseKey, base);
  }
  const QSize size = shadowPictureSize(shape, margin);
  if (base.isNull() || base.size() == size) return base;
  const int middle = margin + reach;
  const int extraColumns = size.width() - base.width();
  const int extraLines = size.height() - base.height();
  QImage mask(size, QImage::Format_Alpha8);
  const uchar *const from = base.constBits();
  uchar *const to = mask.bits();
  for (int y = 0; y < size.height(); ++y) {
    const int baseY = y <= middle ? y : std::max(middle, y - extraLines);
    const uchar *line = from + baseY * base.bytesPerLine();
    uchar *out = to + y * mask.bytesPerLine();
    if (extraColumns == 0) {
      std::memcpy(out, line, size_t(size.width()));
      continue;
    }
    std::memcpy(out, line, size_t(middle + 1));
    std::memset(out + middle + 1, line[middle], size_t(extraColumns));
    std::memcpy(out + middle + 1 + extraColumns, line + middle + 1,
                size_t(base.width() - middle - 1));
  }
  return mask;
}

}  // namespace

QPainterPath roundedRect(const QRectF &rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QPainterPath topRoundedRect(const QRectF &rect, qreal radius) {
  const qreal r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
  QPainterPath path;
  path.moveTo(rect.left(), rect.bottom());
  path.lineTo(rect.left(), rect.top() + r);
  path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
  path.lineTo(rect.right() - r, rect.top());
  path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
  path.lineTo(rect.right(), rect.bottom());
  path.closeSubpath();
  return path;
}

void drawShadow(QPainter &p, const QRectF &rect, qreal radius, const BoxShadow &shadow) {
  drawShadow(p, rect, radius, shadow, false);
}

void drawShadow(QPainter &p, const QRectF &rect, qreal radius, const BoxShadow &shadow,
                bool topCornersOnly) {
  if (shadow.color.alpha() == 0) return;
  const QRectF shape = rect.adjusted(-shadow.spreadRadius, -shadow.spreadRadius,
                                     shadow.spreadRadius, shadow.spreadRadius);
  const int sigma = shadowSigma(shadow.blurRadius);
  const int margin = shadowMargin(sigma);
  const QSize size = shadowPictureSize(shape.size(), margin);
  if (size.isEmpty()) return;
  const ShadowKey key{size, int(radius), int(shadow.blurRadius), int(shadow.spreadRadius),
                      topCornersOnly};
  const QRgb rgb = shadow.color.rgb() & RGB_MASK;
  const QString tintedKey = key.text() + QStringLiteral("/%1").arg(rgb, 6, 16, QLatin1Char('0'));
  QImage tinted;
  if (const QImage *cached = shadowCache().object(tintedKey)) {
    tinted = *cached;
  } else {
    QImage mask;
    if (const QImage *cachedMask = shadowCache().object(key.text())) {
      mask = *cachedMask;
    } else {
      mask = stretchedShadowMask(shape.size(), radius + shadow.spreadRadius, sigma, topCornersOnly);
      keepShadow(key.text(), mask);
    }
    tinted = QImage(size, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
      QPainter tp(&tinted);
      tp.drawImage(0, 0, mask);
      tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tp.fillRect(tinted.rect(), QColor::fromRgb(rgb));
    }
    keepShadow(tintedKey, tinted);
  }
  const qreal opacity = p.opacity();
  p.setOpacity(opacity * shadow.color.alphaF());
  p.drawImage(shape.topLeft() + shadow.offset - QPointF(margin, margin), tinted);
  p.setOpacity(opacity);
}

QImage shadowMask(const QSizeF &shape, qreal radius, int sigma, bool topCornersOnly) {
  const int margin = shadowMargin(sigma);
  const QSize size = shadowPictureSize(shape, margin);
  if (size.isEmpty()) return {};
  QImage mask(size, QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter mp(&mask);
    mp.setRenderHint(QPainter::Antialiasing);
    mp.setPen(Qt::NoPen);
    mp.setBrush(Qt::black);
    const QRectF inner(QPointF(margin, margin), shape);
    mp.drawPath(topCornersOnly ? topRoundedRect(inner, radius) : roundedRect(inner, radius));
  }
  boxBlurAlpha(mask, sigma);
  return mask;
}

void drawCard(QPainter &p, const QRectF &rect, qreal radius, const QColor &fill,
              const QColor &border, qreal borderWidth, const std::optional<BoxShadow> &shadow) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (shadow) drawShadow(p, rect, radius, *shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(roundedRect(rect, radius));
  if (borderWidth > 0 && border.alpha() > 0) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, borderWidth));
    const qreal half = borderWidth / 2;
    p.drawPath(roundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
  }
  p.restore();
}

void drawGlowDot(QPainter &p, const QPointF &center, qreal diameter, const QColor &color,
                 qreal opacity, qreal glowBlur) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(p.opacity() * opacity);
  const QRectF dot(center.x() - diameter / 2, center.y() - diameter / 2, diameter, diameter);
  if (glowBlur > 0) {
    QColor glow = color;
    glow.setAlphaF(0.6);
    drawShadow(p, dot, diameter / 2, BoxShadow{glow, {}, glowBlur, diameter / 4});
  }
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(dot);
  p.restore();
}

QImage coverCrop(const QImage &image, const QSize &pixels) {
  if (image.isNull() || pixels.isEmpty()) return image;
  const QSize cover = image.size().scaled(pixels, Qt::KeepAspectRatioByExpanding);
  const QImage scaled = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return scaled.copy(
      QRect(QPoint((cover.width() - pixels.width()) / 2, (cover.height() - pixels.height()) / 2),
            pixels));
}

const QImage &CoverCropCache::of(const QImage &image, const QSize &pixels) {
  if (image.cacheKey() != _source || pixels != _pixels) {
    _source = image.cacheKey();
    _pixels = pixels;
    _crop = coverCrop(image, pixels);
  }
  return _crop;
}

void drawSpacedText(QPainter &p, const QPointF &baselineLeft, const QString &text,
                    qreal letterSpacing) {
  QFont f = p.font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  p.save();
  p.setFont(f);
  p.drawText(baselineLeft, text);
  p.restore();
}

}  // namespace painting
