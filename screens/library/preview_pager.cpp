/*
 * Shows a list of picture files as horizontally swiped pages, with zoom and pan on the current
 * page. Its state is the current index, a zoom factor, a pan offset from the centre and a swipe
 * offset; goTo, setZoom and the input handlers change these, and paintEvent draws from them.
 * Pictures are decoded on the work pool by _decode into _images, or marked in _failed.
 * _decodeAround keeps the current page and its neighbours decoding and frees pages more than two
 * away. A QVariantAnimation brings the swipe offset back to zero after a page change or a short
 * swipe.
 */
#include "screens/library/preview_pager.h"

#include "platform/work_pool.h"
#include "screens/widgets/account_icons.h"
#include "ui/material_icons.h"

#include <QFuture>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

#include <qcoro/qcorofuture.h>

namespace {

// Decoded pictures are bounded to this side: sharp at full zoom on a large display, and a huge
// file cannot take the memory.
constexpr int kMaxDecodedSide = 4096;

// A picture whose reported size exceeds the bound is scaled while reading with its aspect kept:
// 8000 × 6000 is read as 4096 × 3072. When the size cannot be read, the picture is read at full
// size; a failed read yields a null image.
QImage decodeBounded(const QString &path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) > kMaxDecodedSide)
    reader.setScaledSize(size.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio));
  return reader.read();
}

}  // namespace

PreviewPager::PreviewPager(const QStringList &files, int initialIndex, QWidget *parent)
    : QWidget(parent), _files(files), _index(std::clamp(initialIndex, 0, int(files.size()) - 1)) {
  setObjectName(QStringLiteral("previewPager"));
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Image"));
  setCursor(Qt::OpenHandCursor);
  _decodeAround();
}

bool PreviewPager::pageSettled(int index) const {
  return _images.contains(index) || _failed.contains(index);
}

// Ignores indices out of range and the current page, so callers may pass _index ± 1 unchecked. The
// new page starts where it sits on screen and slides to zero: at width 400 with an offset of −100,
// moving to the next page starts it at 400 − 100 = 300. Zoom and pan reset for the new page.
void PreviewPager::goTo(int index) {
  if (index < 0 || index >= _files.size() || index == _index) return;
  const qreal from = (index - _index) * width() + _offset;
  _index = index;
  _zoom = 1;
  _pan = {};
  _decodeAround();
  _animateOffset(from);
  emit indexChanged(_index);
}

// Any running settle is stopped first; the animation deletes itself when it stops, and _settle, a
// QPointer, then reads null.
void PreviewPager::_animateOffset(qreal from) {
  if (_settle) _settle->stop();
  _offset = from;
  auto *settle = new QVariantAnimation(this);
  settle->setDuration(220);
  settle->setEasingCurve(QEasingCurve::OutCubic);
  settle->setStartValue(from);
  settle->setEndValue(0.0);
  connect(settle, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _offset = v.toReal();
    update();
  });
  _settle = settle;
  settle->start(QAbstractAnimation::DeleteWhenStopped);
}

// The zoom is clamped to 1 … kMaxZoom. With centre (200, 300), anchor (300, 300), no pan and zoom
// going 1 → 2: fromCentre is (100, 0) and the pan becomes −100, so that point is drawn at 200 −
// 100 + 100 × 2 = 300. The clamp afterwards can still move it near the picture's edges.
void PreviewPager::setZoom(qreal zoom, const QPointF &anchor) {
  const qreal next = std::clamp(zoom, 1.0, kMaxZoom);
  if (qFuzzyCompare(next, _zoom)) return;
  // Keep the point under the anchor where it is.
  const QPointF centre = QRectF(rect()).center();
  const QPointF fromCentre = anchor - centre - _pan;
  _pan += fromCentre - fromCentre * (next / _zoom);
  _zoom = next;
  if (_zoom == 1) _pan = {};
  _clampPan();
  update();
}

// The picture fitted inside the widget with its aspect kept and centred; a null rect when the page
// has no decoded image.
QRectF PreviewPager::_fitted(int index) const {
  const QImage image = _images.value(index);
  if (image.isNull()) return {};
  const QSizeF fit = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  return QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
}

// The pan may reach half the amount by which the zoomed picture exceeds the view on each axis. A
// 400 × 300 fit in a 400 × 600 view at zoom 2 is 800 × 600, so x may pan ±200 and y not at all.
// Without a decoded picture the view's own size is used.
void PreviewPager::_clampPan() {
  const QRectF fit = _fitted(_index);
  const QSizeF shown = (fit.isNull() ? QSizeF(size()) : fit.size()) * _zoom;
  const qreal maxX = std::max(0.0, (shown.width() - width()) / 2);
  const qreal maxY = std::max(0.0, (shown.height() - height()) / 2);
  _pan.setX(std::clamp(_pan.x(), -maxX, maxX));
  _pan.setY(std::clamp(_pan.y(), -maxY, maxY));
}

void PreviewPager::_panBy(const QPointF &delta) {
  _pan += delta;
  _clampPan();
  update();
}

void PreviewPager::_decodeAround() {
  // Failed pages count as settled, so they are never decoded again.
  for (int i = _index - 1; i <= _index + 1; ++i) {
    if (i < 0 || i >= _files.size() || pageSettled(i) || _decoding.contains(i)) continue;
    _decode(i);
  }
  // Pages far away give their memory back.
  for (auto it = _images.begin(); it != _images.end();)
    it = std::abs(it.key() - _index) > 2 ? _images.erase(it) : std::next(it);
}

QCoro::Task<> PreviewPager::_decode(int index) {
  QPointer<PreviewPager> self(this);
  _decoding.insert(index);
  const QString path = _files[index];
  // Named: GCC 12 destroys a capturing temporary inside a co_await expression twice.
  const auto job = [path] { return decodeBounded(path); };
  QFuture<QImage> future = QtConcurrent::run(workPool(), job);
  const QImage image = co_await future;
  if (!self) co_return;
  // A failure is recorded whatever the distance, but an image is kept only if its page is still
  // within two of the current index, matching the pruning in _decodeAround.
  _decoding.remove(index);
  if (image.isNull())
    _failed.insert(index);
  else if (std::abs(index - _index) <= 2)
    _images.insert(index, image);
  update();
}

void PreviewPager::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Only the current page and its neighbours are considered, and one is skipped when its shift
  // puts it wholly outside the view.
  for (int i = _index - 1; i <= _index + 1; ++i) {
    if (i < 0 || i >= _files.size()) continue;
    const qreal shift = (i - _index) * width() + _offset;
    if (std::abs(shift) >= width()) continue;
    p.save();
    p.translate(shift, 0);
    if (_failed.contains(i)) {
      MaterialIcons::paint(p, QRectF(rect()), AccountIcons::brokenImage,
                           QColor(255, 255, 255, 0x8A), 64);
    } else if (const QRectF fit = _fitted(i); !fit.isNull()) {
      QRectF target = fit;
      // Zoom and pan apply only to the current page; neighbours, visible only during a swipe, are
      // drawn fitted.
      if (i == _index && _zoom != 1) {
        const QPointF centre = QRectF(rect()).center();
        target = QRectF(centre + _pan + (fit.topLeft() - centre) * _zoom, fit.size() * _zoom);
      }
      p.drawImage(target, _images.value(i));
    }
    p.restore();
  }
}

// The fitted rect depends on the widget size, so the pan limits change with it.
void PreviewPager::resizeEvent(QResizeEvent *) { _clampPan(); }

void PreviewPager::wheelEvent(QWheelEvent *event) {
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  // Each wheel unit multiplies the zoom by 1.0015, so a 120-unit notch scales by about 1.197, and
  // opposite notches undo each other.
  setZoom(_zoom * std::pow(1.0015, delta), event->position());
  event->accept();
}

bool PreviewPager::event(QEvent *event) {
  if (event->type() == QEvent::NativeGesture) {
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The pinch value is a change relative to the previous event, applied here as a factor.
      setZoom(_zoom * (1 + gesture->value()), gesture->position());
      return true;
    }
    if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
      setZoom(_zoom > 1 ? 1 : 2.5, gesture->position());
      return true;
    }
  }
  return QWidget::event(event);
}

void PreviewPager::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  _dragging = true;
  _dragFrom = event->position();
  _pressedAt = event->position();
  // Stopping the settle leaves the offset where the animation was, so the new drag continues from
  // that position.
  if (_settle) _settle->stop();
  setCursor(Qt::ClosedHandCursor);
}

void PreviewPager::mouseMoveEvent(QMouseEvent *event) {
  if (!_dragging) return;
  const QPointF delta = event->position() - _dragFrom;
  _dragFrom = event->position();
  // Unzoomed and not yet swiping, a mostly vertical move takes the picture out of the window.
  const QPointF moved = event->position() - _pressedAt;
  // The move must exceed 16 px vertically and be over twice as vertical as horizontal; drag state
  // ends here so further moves are ignored until the next press.
  if (_zoom <= 1 && std::abs(moved.y()) > 16 && std::abs(moved.y()) > 2 * std::abs(moved.x())) {
    _dragging = false;
    _offset = 0;
    update();
    setCursor(Qt::OpenHandCursor);
    emit dragStarted(_files.value(_index), _images.value(_index));
    return;
  }
  if (_zoom > 1) {
    _panBy(delta);
  } else {
    _offset += delta.x();
    // No page beyond either end: the drag only gives a little there.
    if ((_index == 0 && _offset > 0) || (_index == _files.size() - 1 && _offset < 0))
      _offset -= delta.x() * 0.7;
    update();
  }
}

void PreviewPager::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !_dragging) return;
  _dragging = false;
  setCursor(Qt::OpenHandCursor);
  // A release while zoomed, or without any swipe, changes nothing.
  if (_zoom > 1 || _offset == 0) return;
  // A swipe beyond a fifth of the width turns the page, 80 px on a 400 px view; a shorter one, or
  // one toward a missing page, springs back from where it is.
  const qreal threshold = width() / 5.0;
  if (_offset < -threshold && _index + 1 < _files.size())
    goTo(_index + 1);
  else if (_offset > threshold && _index > 0)
    goTo(_index - 1);
  else
    _animateOffset(_offset);
}

void PreviewPager::mouseDoubleClickEvent(QMouseEvent *event) {
  setZoom(_zoom > 1 ? 1 : 2.5, event->position());
}

void PreviewPager::keyPressEvent(QKeyEvent *event) {
  const QPointF centre = QRectF(rect()).center();
  constexpr qreal step = 60;
  // Arrows pan by 60 px when zoomed (Left moves the picture right, showing more of its left side)
  // and page otherwise; Page Up/Down always page, and goTo ignores steps past either end. The zoom
  // keys scale by 1.25 about the centre, and 0 resets to 1.
  switch (event->key()) {
    case Qt::Key_Left:
      if (_zoom > 1)
        _panBy({step, 0});
      else
        goTo(_index - 1);
      return;
    case Qt::Key_Right:
      if (_zoom > 1)
        _panBy({-step, 0});
      else
        goTo(_index + 1);
      return;
    case Qt::Key_Up:
      if (_zoom > 1) _panBy({0, step});
      return;
    case Qt::Key_Down:
      if (_zoom > 1) _panBy({0, -step});
      return;
    case Qt::Key_PageUp:
      goTo(_index - 1);
      return;
    case Qt::Key_PageDown:
      goTo(_index + 1);
      return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      setZoom(_zoom * 1.25, centre);
      return;
    case Qt::Key_Minus:
      setZoom(_zoom / 1.25, centre);
      return;
    case Qt::Key_0:
      setZoom(1, centre);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}
