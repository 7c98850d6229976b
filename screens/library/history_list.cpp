/*
 * Paints the picture history as fixed-height rows inside a scroll area, with no child widget per
 * row. Every row position comes from one pitch (row height plus spacing) and the vertical scroll
 * bar's value, so painting, hit testing and visibility checks all multiply or divide by that
 * pitch. setEntries and appendEntries also keep an index from file to rows, which the thumbnail
 * loader consults so that only files on screen are decoded and repainted. Each change of content,
 * size or scroll position rechecks whether the rows on screen are near the end, and unless the
 * list is complete it emits moreWanted. One table of mark looks fixes both how the marks look and
 * the order they appear in on every row.
 */
#include "screens/library/history_list.h"

#include "platform/file_names.h"
#include "screens/library/painted_scroller.h"
#include "screens/library/thumbnail_loader.h"
#include "screens/widgets/account_icons.h"
#include "screens/widgets/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/material_icons.h"
#include "ui/painting.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace {

using Kind = HistoryEvent::Kind;

// Thumbnails are decoded at twice the side they are drawn at.
constexpr int kThumbnailPixels = 128;
constexpr int kThumbnailSide = 64;
constexpr int kPadding = 10;
constexpr int kMarkSide = 22;
constexpr int kMarkGap = 6;
constexpr qreal kRadius = 14;
const QColor kNeutralTile(0xEE, 0xF0, 0xF3);

// One mark's look: its kind, its icon, the icon's colour, the square's fill, and the name that
// tooltips and screen readers use.
struct MarkLook {
  Kind kind;
  char16_t icon;
  QColor ink;
  QColor fill;
  const char *name;
};

// In the order of a picture's life: made, kept, sent, come back, gone.
const QList<MarkLook> &markLooks() {
  // The order of this table is the order in which orderedMarks returns marks, so reordering it
  // reorders every row, tooltip and description.
  static const QList<MarkLook> looks = {
      {Kind::made, MaterialIcons::autoAwesome, QColor(0xB4, 0x53, 0x09), QColor(0xFE, 0xF3, 0xC7),
       "Made in the studio"},
      {Kind::saved, AccountIcons::download, QColor(0x04, 0x78, 0x57), QColor(0xD1, 0xFA, 0xE5),
       "Saved"},
      {Kind::savedByWebApp, AccountIcons::language, QColor(0x1D, 0x4E, 0xD8),
       QColor(0xDB, 0xEA, 0xFE), "Saved from the web app"},
      {Kind::sentToPhone, AccountIcons::sendToMobile, QColor(0x6D, 0x28, 0xD9),
       QColor(0xED, 0xE9, 0xFE), "Sent to phone"},
      {Kind::receivedFromPhone, AccountIcons::smartphone, QColor(0x0F, 0x76, 0x6E),
       QColor(0xCC, 0xFB, 0xF1), "From phone"},
      {Kind::deletedInLibrary, AccountIcons::deleteOutline, QColor(0xB9, 0x1C, 0x1C),
       QColor(0xFE, 0xE2, 0xE2), "Deleted from the library"},
  };
  return looks;
}

// A kind missing from the table falls back to the first look, so it is still drawn and named
// rather than failing.
const MarkLook &lookOf(Kind kind) {
  for (const MarkLook &look : markLooks())
    if (look.kind == kind) return look;
  return markLooks().first();
}

// The pattern is fixed; the locale supplies only the month names.
QString dateText(qint64 msecs) {
  return QLocale().toString(QDateTime::fromMSecsSinceEpoch(msecs),
                            QStringLiteral("d MMM yyyy, HH:mm"));
}

// "1.2 MB · PNG"; what the history does not know is left out.
QString factsText(const HistoryPicture &picture) {
  QStringList facts;
  // A negative size means the history does not know it, so it is dropped. For a type of image/png
  // the subtype becomes "PNG"; a type without a slash gives an empty subtype, which is left out.
  if (picture.size >= 0) facts << humanSize(picture.size);
  const QString subtype = picture.type.section(u'/', 1).toUpper();
  if (!subtype.isEmpty()) facts << subtype;
  return facts.join(QStringLiteral(" · "));
}

// The marks' squares of a row, in the row's own coordinates.
QRectF markRect(const QRectF &row, int slot) {
  // The squares start 14 pixels right of the thumbnail. For a row whose left edge is 0.5, slot 0
  // starts at 0.5 + 10 + 64 + 14 = 88.5 and slot 1 at 116.5. Each square sits 2 pixels above the
  // bottom padding.
  const qreal left = row.left() + kPadding + kThumbnailSide + 14;
  return QRectF(left + slot * (kMarkSide + kMarkGap), row.bottom() - kPadding - kMarkSide - 2,
                kMarkSide, kMarkSide);
}

}  // namespace

// The loader asks _onScreen whether a file is still wanted, so rows that were scrolled away are
// skipped. A finished thumbnail repaints the viewport only if one of its rows is visible.
HistoryList::HistoryList(QWidget *parent)
    : QAbstractScrollArea(parent), _thumbnails(new ThumbnailLoader(kThumbnailPixels, this)) {
  setObjectName(QStringLiteral("historyList"));
  setAccessibleName(QStringLiteral("Pictures"));
  libraryui::setUpPaintedScroller(this);
  // One arrow step of the scroll bar is half a row, which is 42 pixels.
  verticalScrollBar()->setSingleStep(kRowHeight / 2);
  _thumbnails->setWanted([this](const QString &file) { return _onScreen(file); });
  connect(_thumbnails, &ThumbnailLoader::ready, this, [this](const QString &file) {
    if (_onScreen(file)) viewport()->update();
  });
}

void HistoryList::setEntries(QList<HistoryEntry> entries) {
  _entries = std::move(entries);
  // Setting current to -1 first means the following setCurrentIndex(0) always counts as a change
  // and emits currentChanged, even if row 0 was already current before the reset.
  _current = -1;
  _rowOf.clear();
  for (int i = 0; i < _entries.size(); ++i) {
    const QString file = _entries[i].shownFile();
    // Rows without a file get no index entry, so they never ask for or wait on a thumbnail.
    if (!file.isEmpty()) _rowOf.insert(file, i);
  }
  verticalScrollBar()->setValue(0);
  setCurrentIndex(_entries.isEmpty() ? -1 : 0);
  _updateScrollRange();
  viewport()->update();
  _askForMoreIfNear();
}

void HistoryList::appendEntries(const QList<HistoryEntry> &entries) {
  for (const HistoryEntry &entry : entries) {
    const QString file = entry.shownFile();
    // The new entry's row number is the list's size just before it is appended.
    if (!file.isEmpty()) _rowOf.insert(file, int(_entries.size()));
    _entries.append(entry);
  }
  // An existing current row stays current; only a list that had none picks the first row.
  if (_current < 0 && !_entries.isEmpty()) setCurrentIndex(0);
  _updateScrollRange();
  viewport()->update();
  _askForMoreIfNear();
}

void HistoryList::setComplete(bool complete) {
  _complete = complete;
  // Clearing completeness can ask for a page at once when the rows on screen are already near the
  // end.
  _askForMoreIfNear();
}

void HistoryList::setCurrentIndex(int index) {
  // The index is clamped, so Page Down past the end lands on the last row and an empty list always
  // gives -1.
  index = _entries.isEmpty() ? -1 : std::clamp(index, 0, int(_entries.size()) - 1);
  // The description is refreshed even when the index does not change, so a row that was replaced
  // at the same index is still described correctly.
  setAccessibleDescription(index < 0 ? QString() : describe(_entries[index]));
  if (index == _current) return;
  _current = index;
  if (index >= 0) ensureVisible(index);
  viewport()->update();
  emit currentChanged(index);
}

QRect HistoryList::rowRect(int index) const {
  // With a pitch of 92, row 3 starts at content y 276 minus the scroll value.
  return QRect(0, index * (kRowHeight + kSpacing) - verticalScrollBar()->value(),
               viewport()->width(), kRowHeight);
}

void HistoryList::ensureVisible(int index) {
  const QRect r = rowRect(index);
  QScrollBar *bar = verticalScrollBar();
  // The list scrolls only as much as needed. QRect::bottom() is top + height - 1, hence the +1: a
  // row at top 250 in a viewport 300 pixels high has its bottom at 333, so the scroll value grows
  // by 34.
  if (r.top() < 0)
    bar->setValue(bar->value() + r.top());
  else if (r.bottom() >= viewport()->height())
    bar->setValue(bar->value() + r.bottom() - viewport()->height() + 1);
}

QString HistoryList::markName(HistoryEvent::Kind kind) {
  return QString::fromLatin1(lookOf(kind).name);
}

// A QSet has no order, so the table is walked instead; kinds that are not in the table are
// dropped.
QList<HistoryEvent::Kind> HistoryList::orderedMarks(const QSet<HistoryEvent::Kind> &marks) {
  QList<Kind> ordered;
  for (const MarkLook &look : markLooks())
    if (marks.contains(look.kind)) ordered.append(look.kind);
  return ordered;
}

QString HistoryList::describe(const HistoryEntry &entry) {
  QStringList parts{dateText(entry.picture.firstSeen)};
  const QString facts = factsText(entry.picture);
  if (!facts.isEmpty()) parts << facts;
  for (const Kind kind : orderedMarks(entry.picture.marks)) parts << markName(kind);
  // An entry with neither file on disk is described as "file gone", matching the text its row
  // shows.
  if (entry.shownFile().isEmpty()) parts << QStringLiteral("file gone");
  return parts.join(QStringLiteral(", "));
}

int HistoryList::_indexAt(const QPoint &pos) const {
  const int y = pos.y() + verticalScrollBar()->value();
  if (y < 0 || pos.x() < 0 || pos.x() >= viewport()->width()) return -1;
  // The y value is in content coordinates. At y 90 the index is 0, but 90 lies in the 8-pixel gap
  // after row 0, so the result is -1. At y 100 the row is 1.
  const int index = y / (kRowHeight + kSpacing);
  if (y - index * (kRowHeight + kSpacing) >= kRowHeight) return -1;
  return index < _entries.size() ? index : -1;
}

bool HistoryList::_onScreen(const QString &file) const {
  // QMultiHash keeps equal keys together, so walking from constFind until the key differs visits
  // every row that shows this file.
  for (auto it = _rowOf.constFind(file); it != _rowOf.constEnd() && it.key() == file; ++it)
    if (rowRect(*it).intersects(viewport()->rect())) return true;
  return false;
}

void HistoryList::_updateScrollRange() {
  const int rows = int(_entries.size());
  // For 10 rows the height is 840 + 72 = 912. The range stops at 912 minus the viewport height,
  // and at 0 when everything fits.
  const int height = rows == 0 ? 0 : rows * kRowHeight + (rows - 1) * kSpacing;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
}

void HistoryList::_askForMoreIfNear() {
  if (_complete) return;
  // This is the row under the viewport's bottom edge. The signal fires whenever it is within
  // kAheadRows of the end, which happens on every scroll step there, so the receiver has to ignore
  // repeats.
  const int lastOnScreen =
      (verticalScrollBar()->value() + viewport()->height()) / (kRowHeight + kSpacing);
  if (lastOnScreen + kAheadRows >= _entries.size()) emit moreWanted();
}

void HistoryList::paintEvent(QPaintEvent *) {
  if (_entries.isEmpty()) return;
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const int top = verticalScrollBar()->value();
  // Only the rows that intersect the viewport are painted, so the cost follows the window size and
  // not the number of entries.
  const int first = top / (kRowHeight + kSpacing);
  const int last =
      std::min(int(_entries.size()) - 1, (top + viewport()->height()) / (kRowHeight + kSpacing));
  for (int i = first; i <= last; ++i) _paintRow(p, i);
}

void HistoryList::_paintRow(QPainter &p, int index) {
  const HistoryEntry &entry = _entries[index];
  // The half-pixel inset puts one-pixel antialiased edges on pixel centres.
  const QRectF row = QRectF(rowRect(index)).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool current = index == _current;
  // The accent is the keyboard's colour: the current row wears it only while the list has the
  // keyboard, so a focused key elsewhere is never one of two rings.
  const QColor edge = !current     ? AppColors::border()
                      : hasFocus() ? AppColors::accent()
                                   : AppColors::text();
  painting::drawCard(p, row, kRadius, Qt::white, edge, current ? 2 : 1);
  // A dashed inner ring marks keyboard focus.
  if (current && hasFocus()) {
    p.setPen(QPen(AppColors::text(), 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPath(painting::roundedRect(row.adjusted(3, 3, -3, -3), kRadius - 3));
  }

  // The thumbnail is centred vertically: (84 - 64) / 2 = 10 pixels from the row's top.
  const QRectF thumbRect(row.left() + kPadding, row.top() + (kRowHeight - kThumbnailSide) / 2.0,
                         kThumbnailSide, kThumbnailSide);
  const QPainterPath thumbShape = painting::roundedRect(thumbRect, 10);
  const QString file = entry.shownFile();
  const QImage thumb = file.isEmpty() ? QImage() : _thumbnails->image(file);
  // A null image with a file means it is not decoded yet. The request is answered by the loader's
  // ready signal, which repaints the row. Without any file, a broken-image icon is drawn.
  if (thumb.isNull()) {
    p.fillPath(thumbShape, kNeutralTile);
    if (file.isEmpty())
      MaterialIcons::paint(p, thumbRect, AccountIcons::brokenImage, AppColors::hint(), 24);
    else
      _thumbnails->request(file);
  } else {
    p.save();
    p.setClipPath(thumbShape);
    p.drawImage(thumbRect, thumb);
    p.restore();
  }

  const qreal textLeft = thumbRect.right() + 14;
  const qreal textWidth = row.right() - kPadding - textLeft;
  p.setPen(AppColors::text());
  p.setFont(AppFonts::sans(14, QFont::Bold));
  p.drawText(QRectF(textLeft, row.top() + kPadding, textWidth, 20),
             Qt::AlignLeft | Qt::AlignVCenter, dateText(entry.picture.firstSeen));
  const QFont factsFont = AppFonts::sans(12, QFont::Medium);
  p.setFont(factsFont);
  p.setPen(AppColors::secondaryText());
  QString facts = factsText(entry.picture);
  // The text is elided to the column's width, so "file gone" can be cut off on narrow rows.
  if (file.isEmpty())
    facts += (facts.isEmpty() ? QString() : QStringLiteral(" · ")) + QStringLiteral("file gone");
  p.drawText(QRectF(textLeft, row.top() + kPadding + 20, textWidth, 18),
             Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(factsFont).elidedText(facts, Qt::ElideRight, int(textWidth)));

  int slot = 0;
  for (const Kind kind : orderedMarks(entry.picture.marks)) {
    const MarkLook &look = lookOf(kind);
    const QRectF mark = markRect(row, slot++);
    // Marks are laid out left to right and drawing stops at the first square that would cross the
    // right padding, so narrow rows drop the trailing marks.
    if (mark.right() > row.right() - kPadding) break;
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(mark, 6, 6);
    MaterialIcons::paint(p, mark, look.icon, look.ink, 15);
  }
}

void HistoryList::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  // A taller window can show the end of the list, so the range is recomputed and more rows may be
  // requested.
  _updateScrollRange();
  _askForMoreIfNear();
}

// The offsets are ignored: every row is painted from the scroll bar's value, so the whole viewport
// is repainted.
void HistoryList::scrollContentsBy(int, int) {
  viewport()->update();
  _askForMoreIfNear();
}

void HistoryList::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  // A click in the gap between rows or below the last row selects nothing.
  const int index = _indexAt(event->position().toPoint());
  if (index >= 0) setCurrentIndex(index);
}

void HistoryList::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
  const int index = _indexAt(event->position().toPoint());
  if (index >= 0) emit activated(index);
}

void HistoryList::keyPressEvent(QKeyEvent *event) {
  if (_entries.isEmpty()) return QAbstractScrollArea::keyPressEvent(event);
  // A page is the number of whole pitches that fit in the viewport, at least 1. A viewport 300
  // pixels high gives 3.
  const int perPage = std::max(1, viewport()->height() / (kRowHeight + kSpacing));
  int next = _current;
  switch (event->key()) {
    case Qt::Key_Up:
      // From row 0 this gives -1, which setCurrentIndex clamps back to 0.
      next -= 1;
      break;
    case Qt::Key_Down:
      next += 1;
      break;
    case Qt::Key_PageUp:
      next -= perPage;
      break;
    case Qt::Key_PageDown:
      next += perPage;
      break;
    case Qt::Key_Home:
      next = 0;
      break;
    case Qt::Key_End:
      next = int(_entries.size()) - 1;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter activates the current row without moving it.
      if (_current >= 0) emit activated(_current);
      return;
    default:
      return QAbstractScrollArea::keyPressEvent(event);
  }
  setCurrentIndex(next);
}

void HistoryList::focusInEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusInEvent(event);
  // The colour of the current row's edge and its dashed ring depend on focus, so the row has to be
  // repainted.
  viewport()->update();
}

void HistoryList::focusOutEvent(QFocusEvent *event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

bool HistoryList::viewportEvent(QEvent *event) {
  if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
  // The marks say what they are when the pointer rests on them.
  const auto *help = static_cast<QHelpEvent *>(event);
  const int index = _indexAt(help->pos());
  if (index >= 0) {
    const QRectF row = rowRect(index);
    // Only a pointer resting on a mark square shows a tooltip; elsewhere the tooltip is hidden and
    // the event is ignored but still returned as handled.
    const QList<Kind> marks = orderedMarks(_entries[index].picture.marks);
    for (int slot = 0; slot < marks.size(); ++slot)
      if (markRect(row, slot).contains(help->pos())) {
        QToolTip::showText(help->globalPos(), markName(marks[slot]), viewport());
        return true;
      }
  }
  QToolTip::hideText();
  event->ignore();
  return true;
}
