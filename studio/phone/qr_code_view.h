#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The phone page's address as a QR code: byte mode, error correction level M, the smallest
// version that holds the text, black modules on a white box with 8 pixels of padding. The code
// itself is a square of `side` pixels; modules are whole pixels, centred, so the edges stay sharp
// for a phone's camera.
class QrCodeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 8;

  explicit QrCodeView(QWidget *parent = nullptr);

  void setText(const QString &text);
  QString text() const { return _text; }
  void setSide(int side);
  int side() const { return _side; }
  // The modules, one pixel each (black set, white clear); a null image when the text cannot be
  // encoded.
  const QImage &modules() const { return _modules; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // Encodes `text` as described above.
  static QImage encode(const QString &text);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString _text;
  QImage _modules;
  int _side = 260;
};
