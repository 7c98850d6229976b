/*
 * Turns text into a QR code image with libqrencode and paints it in a fixed-size widget. encode
 * makes a mono image with one pixel per module, and setText keeps it in _modules. paintEvent
 * scales each module up to a whole number of pixels inside the padded box. setSide changes that
 * box, and through sizeHint it also changes the widget's size.
 */
#include "studio/phone/qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QrCodeView::QrCodeView(QWidget *parent) : QWidget(parent) {
  // Fixed in both directions, so layouts give the widget exactly its sizeHint.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QImage QrCodeView::encode(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  // Empty text gives a null image, and paintEvent then draws only the white box.
  if (bytes.isEmpty()) return {};
  // Version 0 asks for the smallest version that fits; encodeData always uses byte mode.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(int(bytes.size()),
                        reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                        QR_ECLEVEL_M),
      &QRcode_free);
  // A failed encoding also gives a null image.
  if (!code) return {};
  const int width = code->width;
  QImage image(width, width, QImage::Format_Mono);
  // Colour index 0 is white and index 1 is black, so a set pixel is a dark module.
  image.setColor(0, qRgb(255, 255, 255));
  image.setColor(1, qRgb(0, 0, 0));
  for (int y = 0; y < width; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, (code->data[y * width + x] & 1) ? 1 : 0);
  return image;
}

void QrCodeView::setText(const QString &text) {
  // Unchanged text skips the re-encoding and the repaint.
  if (text == _text) return;
  _text = text;
  _modules = encode(text);
  setAccessibleName(tr("QR code of the phone page"));
  update();
}

void QrCodeView::setSide(int side) {
  if (side == _side) return;
  _side = side;
  // The size hint depends on _side, so the layout has to ask again.
  updateGeometry();
  update();
}

// With the default side of 260, the hint is 276 by 276.
QSize QrCodeView::sizeHint() const { return {_side + 2 * kPadding, _side + 2 * kPadding}; }

void QrCodeView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (_modules.isNull()) return;
  const int count = _modules.width();
  // The module size is at least one pixel. For example, a side of 260 with 29 modules gives
  // 8-pixel modules, 232 pixels drawn.
  const int module = qMax(1, _side / count);
  const int drawn = module * count;
  // The leftover pixels are split on both sides. In the example above, (260 - 232) / 2 = 14, so
  // the code starts at 8 + 14 = 22.
  const QPoint origin(kPadding + (_side - drawn) / 2, kPadding + (_side - drawn) / 2);
  for (int y = 0; y < count; ++y)
    for (int x = 0; x < count; ++x)
      if (_modules.pixelIndex(x, y) == 1)
        p.fillRect(origin.x() + x * module, origin.y() + y * module, module, module, Qt::black);
}
