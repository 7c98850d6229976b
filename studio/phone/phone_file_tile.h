#pragma once

#include "studio/phone/shared_file.h"
#include "ui/painted_button.h"

#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <optional>

// One file of the send-to-phone dialog: the picture itself (a square thumbnail) or, for any other
// file or a picture that cannot be decoded, a face with the extension and the name. A press
// toggles the selection; the look follows `isChecked()`. The name and size show as a tooltip after
// 400 ms.
class PhoneFileTile : public PaintedButton {
  Q_OBJECT
 public:
  static constexpr int kFace = 150;
  static constexpr int kGap = 6;  // around the face
  static constexpr int kTooltipDelayMs = 400;

  PhoneFileTile(const SharedFile &file, QWidget *parent = nullptr);

  QString fileId() const { return _id; }
  // "name · size", the text of the tooltip.
  QString toolTipText() const { return _tip; }
  // The picture, once decoded; a null image shows the file face.
  void setThumbnail(const QImage &image);
  const QImage &thumbnail() const { return _thumbnail; }

  // While the file goes to the phone: a bar of `sent` of `total` bytes along the face's foot; once
  // its last part has gone, a "Sent" mark instead (until it is sent again).
  void setProgress(qint64 sent, qint64 total);
  void markSent();
  // The share gone so far (0–1), none when nothing is on its way.
  std::optional<qreal> progress() const { return _progress; }
  bool isSent() const { return _sent; }

  QSize sizeHint() const override { return {kFace + 2 * kGap, kFace + 2 * kGap}; }

  // The extension shown on a file face: in capitals, "FILE" when the name has none.
  static QString faceLabel(const QString &name);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void _paintFileFace(QPainter &p, const QRectF &face) const;
  void _paintTransfer(QPainter &p, const QRectF &face) const;

  QString _id;
  QString _name;
  QString _tip;
  QImage _thumbnail;
  // The thumbnail at the face's size in device pixels, made once: scaling 420 pixels down on
  // every paint would slow scrolling through hundreds of tiles.
  QPixmap _face;
  QTimer _tipTimer;
  std::optional<qreal> _progress;
  bool _sent = false;
};
