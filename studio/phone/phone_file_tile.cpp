/*
 * Draws one selectable file tile and drives its tooltip. Paint order is the face (the cached
 * thumbnail, or the extension-and-name face), then the selection overlay, then the transfer bar or
 * "Sent" pill, then the focus ring. Entering starts a single-shot timer and leaving stops it and
 * hides the tooltip, while the style's own tooltip events are swallowed. setThumbnail empties the
 * cached pixmap so the next paint rescales, and setProgress and markSent switch the foot between
 * the bar and the "Sent" mark.
 */
#include "studio/phone/phone_file_tile.h"

#include "platform/file_names.h"
#include "ui/app_fonts.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace {

const QColor kAmber(0xFF, 0xDE, 0x59);
const QColor kInk(0x0B, 0x0B, 0x0D);
const QColor kFaceFill(0x16, 0x16, 0x1A);
const QColor kMuted(0x96, 0x96, 0x9E);

// `text` in at most `lines` lines of `width`, the last one cut with an ellipsis.
QStringList wrapped(const QString &text, const QFont &font, qreal width, int lines) {
  QStringList out;
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  // Lines are laid out one by one; once `lines - 1` are taken, the rest of the text from the next
  // line's start is elided into the final line. For example, with lines = 2 the first line breaks
  // normally and everything after it becomes one elided line.
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (out.size() == lines - 1) {
      // The width is cut to whole pixels for QFontMetrics, so the elided line may be up to one
      // pixel narrower than the others.
      out << QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, int(width));
      break;
    }
    out << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return out;
}

}  // namespace

PhoneFileTile::PhoneFileTile(const SharedFile &file, QWidget *parent)
    : PaintedButton(parent),
      _id(file.id),
      _name(file.name),
      _tip(file.name + QStringLiteral(" · ") + humanSize(file.bytes.size())) {
  setCheckable(true);
  setChecked(file.selected);
  setCursor(Qt::PointingHandCursor);
  // Fixed at the size hint, 150 + 2 × 6 = 162 pixels square, so the layout cannot stretch the
  // face.
  setFixedSize(sizeHint());
  setAccessibleName(file.name);
  setAccessibleDescription(humanSize(file.bytes.size()));
  _tipTimer.setSingleShot(true);
  _tipTimer.setInterval(kTooltipDelayMs);
  connect(&_tipTimer, &QTimer::timeout, this, [this] {
    // Shown at the pointer's position when the timer fires, and only if the pointer is still over
    // the tile.
    if (underMouse()) QToolTip::showText(QCursor::pos(), _tip, this);
  });
}

QString PhoneFileTile::faceLabel(const QString &name) {
  const QString suffix = QFileInfo(name).suffix();
  return suffix.isEmpty() ? QStringLiteral("FILE") : suffix.toUpper();
}

void PhoneFileTile::setThumbnail(const QImage &image) {
  _thumbnail = image;
  // An empty pixmap makes paintEvent rebuild the scaled face from the new image.
  _face = QPixmap();
  update();
}

void PhoneFileTile::enterEvent(QEnterEvent *event) {
  _tipTimer.start();
  PaintedButton::enterEvent(event);
}

void PhoneFileTile::leaveEvent(QEvent *event) {
  _tipTimer.stop();
  QToolTip::hideText();
  PaintedButton::leaveEvent(event);
}

bool PhoneFileTile::event(QEvent *event) {
  // The tooltip comes from our own 400 ms timer, not the style's delay.
  if (event->type() == QEvent::ToolTip) return true;
  return PaintedButton::event(event);
}

void PhoneFileTile::_paintFileFace(QPainter &p, const QRectF &face) const {
  p.fillRect(face, kFaceFill);
  const QFont big = AppFonts::sans(21.33, QFont::Bold);
  const QFont small = AppFonts::sans(10.67);
  // 20 pixels less than the face leaves a 10-pixel margin on each side, 130 pixels for the
  // 150-pixel face.
  const QStringList nameLines = wrapped(_name, small, face.width() - 20, 2);
  const QFontMetricsF bigMetrics(big), smallMetrics(small);
  const qreal gap = 6;
  const qreal total = bigMetrics.height() + gap + nameLines.size() * smallMetrics.height();
  // The label, the gap and the name lines are stacked as one block centred vertically on the face.
  qreal y = face.center().y() - total / 2;
  p.setFont(big);
  p.setPen(kAmber);
  const QString label = bigMetrics.elidedText(faceLabel(_name), Qt::ElideRight, face.width() - 20);
  p.drawText(QRectF(face.left(), y, face.width(), bigMetrics.height()), Qt::AlignCenter, label);
  y += bigMetrics.height() + gap;
  p.setFont(small);
  p.setPen(kMuted);
  for (const QString &line : nameLines) {
    p.drawText(QRectF(face.left() + 10, y, face.width() - 20, smallMetrics.height()),
               Qt::AlignCenter, line);
    y += smallMetrics.height();
  }
}

void PhoneFileTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF face(kGap, kGap, kFace, kFace);
  if (!_thumbnail.isNull()) {
    const qreal ratio = devicePixelRatioF();
    // For example, a ratio of 2 gives 300 device pixels, so a move to a screen with another ratio
    // changes the width and forces a rescale.
    const int side = qRound(kFace * ratio);
    if (_face.isNull() || _face.width() != side) {
      // Scaled to exactly side × side, ignoring aspect ratio, so a non-square image is stretched
      // to the square.
      _face = QPixmap::fromImage(
          _thumbnail.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      // With the ratio set, drawPixmap draws the pixmap at 150 logical pixels, not at `side`.
      _face.setDevicePixelRatio(ratio);
    }
    p.drawPixmap(face.topLeft(), _face);
  } else
    _paintFileFace(p, face);

  const bool selected = isChecked();
  // A 26-pixel circle 10 pixels in from the face's top-right corner: with the face ending at 156,
  // it spans 120 to 146.
  const QRectF circle(face.right() - 10 - 26, face.top() + 10, 26, 26);
  if (selected) {
    p.setPen(QPen(kAmber, 4));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 4-pixel pen so the whole stroke stays inside the face.
    p.drawRect(face.adjusted(2, 2, -2, -2));
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawEllipse(circle);
    // The check mark, 18 pixels across, centred in the circle.
    const QRectF mark(circle.center().x() - 9, circle.center().y() - 9, 18, 18);
    QPainterPath path;
    path.moveTo(mark.left() + 3.5, mark.top() + 9.5);
    path.lineTo(mark.left() + 7.5, mark.top() + 13.5);
    path.lineTo(mark.left() + 15, mark.top() + 5);
    p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  } else {
    // Unselected tiles are dimmed with the ink colour at alpha 150 over the face.
    p.fillRect(face, QColor(kInk.red(), kInk.green(), kInk.blue(), 150));
    p.setPen(QPen(QColor(0x3C, 0x3C, 0x42), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel line on pixel centres, so it stays sharp.
    p.drawRect(face.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QPen(QColor(255, 255, 255, 140), 1.5));
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
  }
  _paintTransfer(p, face);
  paintFocusRing(p, face, 0);
}

void PhoneFileTile::setProgress(qint64 sent, qint64 total) {
  // For example, 131072 of 262144 bytes gives 0.5. A total of zero counts as complete, and the
  // clamp keeps the share within 0–1 if `sent` exceeds `total`.
  const qreal share = total > 0 ? std::clamp(qreal(sent) / qreal(total), 0.0, 1.0) : 1.0;
  // An unchanged share skips the repaint, but any call after markSent clears the "Sent" state and
  // repaints.
  if (_progress == share && !_sent) return;
  _progress = share;
  _sent = false;
  update();
}

void PhoneFileTile::markSent() {
  // Clearing the progress lets _paintTransfer take the "Sent" branch.
  _progress.reset();
  _sent = true;
  setAccessibleDescription(QStringLiteral("Sent"));
  update();
}

void PhoneFileTile::_paintTransfer(QPainter &p, const QRectF &face) const {
  // The bar wins over the mark, although setProgress already clears `_sent`.
  if (_progress) {
    const QRectF track(face.left() + 10, face.bottom() - 16, face.width() - 20, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), 5, 5);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(track, 3, 3);
    p.setBrush(kAmber);
    // The amber fill is the track width times the share, for example 130 × 0.5 = 65 pixels.
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * *_progress, track.height())),
                      3, 3);
  } else if (_sent) {
    const QFont font = AppFonts::sans(11, QFont::DemiBold);
    const QString text = QStringLiteral("Sent");
    // The extra 30 pixels hold the 22-pixel tick area at the left plus padding at the right.
    const qreal width = QFontMetricsF(font).horizontalAdvance(text) + 30;
    const QRectF pill(face.left() + 10, face.bottom() - 32, width, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 190));
    p.drawRoundedRect(pill, 11, 11);
    QPainterPath tick;
    tick.moveTo(pill.left() + 8, pill.center().y());
    tick.lineTo(pill.left() + 11.5, pill.center().y() + 3.5);
    tick.lineTo(pill.left() + 17.5, pill.center().y() - 3.5);
    p.setPen(QPen(kAmber, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(pill.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  }
}
