/*
 * Paints a list of files as a grid of square tiles inside a scroll area. Each tile's rectangle is
 * worked out from its index, the viewport width and the scroll bar's value, so no tile is a
 * widget. Thumbnails come from a ThumbnailLoader that is asked only for the tiles being painted,
 * and its ready signal repaints only while that path is still on screen. Each change of selection
 * starts an opacity animation for that path's check badge, tracked in _badge and _fades. Each left
 * press is turned into exactly one of a tap, a long press (single-shot timer) or a drag, and arrow
 * keys move _current.
 */
#include "screens/library/library_grid.h"

#include "screens/library/painted_scroller.h"
#include "screens/library/thumbnail_loader.h"
#include "screens/widgets/account_icons.h"
#include "screens/widgets/app_colors.h"
#include "ui/material_icons.h"
#include "ui/painting.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

namespace {

constexpr int kThumbnailPixels = 320;
constexpr qreal kRadius = 14;
const QColor kNeutralTile(0xEE, 0xF0, 0xF3);

}  // namespace

LibraryGrid::LibraryGrid(QWidget *parent)
    : QAbstractScrollArea(parent), _thumbnails(new ThumbnailLoader(kThumbnailPixels, this)) {
  setObjectName(QStringLiteral("libraryGrid"));
  setAccessibleName(QStringLiteral("Images"));
  libraryui::setUpPaintedScroller(this);
  verticalScrollBar()->setSingleStep(24);
  // Lets the loader ask whether a path's tile is inside the viewport; a path no longer in _files
  // always answers false.
  _thumbnails->setWanted([this](const QString &path) { return _onScreen(path); });
  connect(_thumbnails, &ThumbnailLoader::ready, this, [this](const QString &path) {
    if (_onScreen(path)) viewport()->update();
  });
  _longPress.setSingleShot(true);
  _longPress.setInterval(kLongPressMs);
  // The timer can still fire after its press has ended, so it checks _pressed first.
  // _longPressFired then stops the release from also counting as a tap, and the move from starting
  // a drag.
  connect(&_longPress, &QTimer::timeout, this, [this] {
    if (_pressed < 0) return;
    _longPressFired = true;
    emit longPressed(_pressed);
  });
}

void LibraryGrid::setFiles(const QStringList &files) {
  _files = files;
  _indexOf.clear();
  // Rebuilt on each call so _onScreen can find a path's index without a search; a repeated path
  // maps to its last index.
  for (int i = 0; i < _files.size(); ++i) _indexOf.insert(_files[i], i);
  // Keeps _current on an existing tile, e.g. 10 files and _current 12 gives 9. With no files the
  // upper bound is held at 0, so clamp never gets a range with high below low.
  _current = std::clamp(_current, 0, std::max(0, int(_files.size()) - 1));
  _updateScrollRange();
  viewport()->update();
}

void LibraryGrid::setSelection(const QSet<QString> &selected) {
  // Only paths whose membership changed start a fade. _selected is replaced afterwards because
  // both loops need the old set.
  for (const QString &path : selected)
    if (!_selected.contains(path)) _fadeBadge(path, 1);
  for (const QString &path : _selected)
    if (!selected.contains(path)) _fadeBadge(path, 0);
  _selected = selected;
  viewport()->update();
}

void LibraryGrid::_fadeBadge(const QString &path, qreal to) {
  // A fade still running for this path is stopped, and deleted through DeleteWhenStopped. The new
  // fade starts from the badge's current opacity, so reversing mid-fade does not jump.
  if (QVariantAnimation *running = _fades.value(path)) running->stop();
  auto *fade = new QVariantAnimation(this);
  fade->setDuration(kBadgeFadeMs);
  fade->setStartValue(_badge.value(path, 0));
  fade->setEndValue(to);
  connect(fade, &QVariantAnimation::valueChanged, this, [this, path](const QVariant &v) {
    _badge.insert(path, v.toReal());
    viewport()->update();
  });
  connect(fade, &QVariantAnimation::finished, this, [this, path, to] {
    // A finished fade-out drops the entry, so _badge only holds paths that still show a badge or
    // are fading.
    if (to == 0)
      _badge.remove(path);
    else
      _badge.insert(path, to);
    viewport()->update();
  });
  _fades.insert(path, fade);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

int LibraryGrid::_tileSide() const {
  // E.g. a 330 px wide viewport gives (330 - 2*10) / 3 = 103. The floor of 1 keeps every division
  // by side + kSpacing valid on a very narrow viewport.
  return std::max(1, (viewport()->width() - (kColumns - 1) * kSpacing) / kColumns);
}

QRect LibraryGrid::tileRect(int index) const {
  const int side = _tileSide();
  // E.g. index 4 with side 103 and scroll 50 is row 1, column 1, at x 113, y 113 - 50 = 63.
  const int row = index / kColumns;
  const int column = index % kColumns;
  return QRect(column * (side + kSpacing), row * (side + kSpacing) - verticalScrollBar()->value(),
               side, side);
}

int LibraryGrid::_indexAt(const QPoint &pos) const {
  const int side = _tileSide();
  const int y = pos.y() + verticalScrollBar()->value();
  // Negative coordinates are rejected first because integer division rounds toward zero: x = -5
  // would otherwise land in column 0.
  if (pos.x() < 0 || y < 0) return -1;
  const int column = pos.x() / (side + kSpacing);
  const int row = y / (side + kSpacing);
  // Returns -1 for the gaps between tiles, for points past the third column and past the last
  // file. E.g. side 103, x 105: column 0, offset 105 >= 103, so it is a gap.
  if (column >= kColumns || pos.x() - column * (side + kSpacing) >= side ||
      y - row * (side + kSpacing) >= side)
    return -1;
  const int index = row * kColumns + column;
  return index < _files.size() ? index : -1;
}

bool LibraryGrid::_onScreen(const QString &path) const {
  const auto it = _indexOf.constFind(path);
  return it != _indexOf.constEnd() && tileRect(*it).intersects(viewport()->rect());
}

void LibraryGrid::_updateScrollRange() {
  const int side = _tileSide();
  // E.g. 7 files make 3 rows of side 103, giving 3*103 + 2*10 = 329 px; the range is that minus
  // the viewport height, never below 0. It is called on resize too, because the side depends on
  // the width.
  const int rows = int((_files.size() + kColumns - 1) / kColumns);
  const int height = rows == 0 ? 0 : rows * side + (rows - 1) * kSpacing;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
}

void LibraryGrid::ensureVisible(int index) {
  const QRect r = tileRect(index);
  QScrollBar *bar = verticalScrollBar();
  // Scrolls only as far as needed: up by how far the tile's top is above the viewport, otherwise
  // down by how far its bottom is past it.
  if (r.top() < 0)
    bar->setValue(bar->value() + r.top());
  else if (r.bottom() > viewport()->height())
    bar->setValue(bar->value() + r.bottom() - viewport()->height() + 1);
}

void LibraryGrid::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const int side = _tileSide();
  // Only rows that meet the viewport are painted. E.g. side 103, scroll 0, height 300: rows 0 to
  // 300/113 = 2, so indices 0 to 8, capped at the last file. With no files last is -1 and nothing
  // is drawn.
  const int firstRow = verticalScrollBar()->value() / (side + kSpacing);
  const int lastRow = (verticalScrollBar()->value() + viewport()->height()) / (side + kSpacing);
  const int first = firstRow * kColumns;
  const int last = std::min(int(_files.size()) - 1, (lastRow + 1) * kColumns - 1);
  for (int i = first; i <= last; ++i) {
    const QString &path = _files[i];
    const QRectF tile = tileRect(i);
    const QPainterPath shape = painting::roundedRect(tile, kRadius);
    const QImage thumb = _thumbnails->image(path);
    if (thumb.isNull()) {
      // Not decoded yet, or never decodable: the same quiet tile either way.
      p.fillPath(shape, kNeutralTile);
      // Thumbnails are requested only from here, so only painted tiles ever ask for one.
      _thumbnails->request(path);
    } else {
      p.save();
      p.setClipPath(shape);
      p.drawImage(tile, thumb);
      p.restore();
    }
    const bool selected = _selected.contains(path);
    // Without a running fade, a selected tile shows a full badge and any other tile none.
    const qreal badge = _badge.value(path, selected ? 1 : 0);
    if (selected) {
      p.fillPath(shape, QColor(0xFF, 0xC1, 0x07, 0x40));
      p.setPen(QPen(AppColors::accent(), 3));
      p.setBrush(Qt::NoBrush);
      // The border is inset by half its 3 px pen width so that the whole stroke lies inside the
      // tile.
      p.drawPath(painting::roundedRect(tile.adjusted(1.5, 1.5, -1.5, -1.5), kRadius - 1.5));
    }
    if (badge > 0) {
      p.save();
      p.setOpacity(badge);
      const QRectF circle(tile.right() - 8 - 24, tile.top() + 8, 24, 24);
      p.setPen(QPen(Qt::white, 2));
      p.setBrush(AppColors::accent());
      p.drawEllipse(circle);
      MaterialIcons::paint(p, circle, AccountIcons::check, AppColors::text(), 16);
      p.restore();
    }
    // The focus ring depends on hasFocus, which is why focus in and out both repaint.
    if (hasFocus() && i == _current) {
      p.setPen(QPen(AppColors::text(), 2, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawPath(painting::roundedRect(tile.adjusted(1, 1, -1, -1), kRadius));
    }
  }
}

void LibraryGrid::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  _updateScrollRange();
}

// Nothing is shifted here: tileRect reads the scroll value at paint time, so a repaint is enough.
void LibraryGrid::scrollContentsBy(int, int) { viewport()->update(); }

void LibraryGrid::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  _pressed = _indexAt(event->position().toPoint());
  _pressPos = event->position().toPoint();
  _longPressFired = false;
  // A press in a gap leaves _pressed at -1 and starts no timer, so its release, move and long
  // press all do nothing.
  if (_pressed >= 0) {
    _current = _pressed;
    _longPress.start();
  }
}

void LibraryGrid::mouseMoveEvent(QMouseEvent *event) {
  // A press that wanders off is neither a tap nor a long press: it drags the tile's file, or the
  // selection it belongs to.
  if (_pressed < 0 || (event->position().toPoint() - _pressPos).manhattanLength() <= 12) return;
  _longPress.stop();
  const QString pressed = _files.value(_pressed);
  // Cleared so the rest of this press, including its release, does nothing more.
  _pressed = -1;
  if (!(event->buttons() & Qt::LeftButton) || _longPressFired) return;
  QStringList dragged;
  // A selected tile drags the whole selection, collected by walking _files so the drag keeps the
  // grid's order.
  if (_selected.contains(pressed)) {
    for (const QString &file : _files)
      if (_selected.contains(file)) dragged << file;
  } else {
    dragged << pressed;
  }
  emit dragStarted(dragged);
}

void LibraryGrid::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  const int pressed = _pressed;
  _pressed = -1;
  _longPress.stop();
  if (pressed < 0 || _longPressFired) return;
  // A tap needs the release over the same tile as the press.
  if (_indexAt(event->position().toPoint()) == pressed) emit tapped(pressed);
}

void LibraryGrid::keyPressEvent(QKeyEvent *event) {
  if (_files.isEmpty()) return QAbstractScrollArea::keyPressEvent(event);
  int next = _current;
  switch (event->key()) {
    case Qt::Key_Left:
      next -= 1;
      break;
    case Qt::Key_Right:
      next += 1;
      break;
    case Qt::Key_Up:
      next -= kColumns;
      break;
    case Qt::Key_Down:
      next += kColumns;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit tapped(_current);
      return;
    case Qt::Key_Space:
      emit longPressed(_current);
      return;
    default:
      return QAbstractScrollArea::keyPressEvent(event);
  }
  // Moves are clamped, not wrapped: e.g. Down from index 7 with 9 files gives 10, then 8. Left
  // from the first column goes to the previous row's last tile.
  _current = std::clamp(next, 0, int(_files.size()) - 1);
  ensureVisible(_current);
  viewport()->update();
}

void LibraryGrid::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void LibraryGrid::focusOutEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}
