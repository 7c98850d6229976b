#pragma once

#include "services/history_store.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QString>

class ThumbnailLoader;

// One picture of the history as the history screen shows it: the store's facts, and which of its
// files were still on disk when its page was read.
struct HistoryEntry {
  HistoryPicture picture;
  bool hasLastFile = false;  // picture.lastPath exists
  bool hasKeptFile = false;  // picture.keptPath exists
  // The file its thumbnail comes from: the last file, else the kept copy; empty when neither is.
  QString shownFile() const {
    return hasLastFile ? picture.lastPath : hasKeptFile ? picture.keptPath : QString();
  }
};

// The rows of the picture history, newest first: a thumbnail, the date the picture was first
// seen, its size and type, and its trace as small marks. Rows are painted, not widgets, so ten
// thousand of them cost no more than a screenful; only rows on screen ask for thumbnails. One row
// is current (a click, or the arrow keys, Page Up/Down, Home and End); a double click or Enter
// activates it. Rows arrive in pages: nearing the end of what it has, the list asks for more.
class HistoryList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 84;
  static constexpr int kSpacing = 8;
  // Rows left below the screen's last when the list asks for the next page.
  static constexpr int kAheadRows = 30;

  explicit HistoryList(QWidget *parent = nullptr);

  void setEntries(QList<HistoryEntry> entries);
  void appendEntries(const QList<HistoryEntry> &entries);
  // No more pages will come: the list stops asking.
  void setComplete(bool complete);
  const QList<HistoryEntry> &entries() const { return _entries; }

  int currentIndex() const { return _current; }
  void setCurrentIndex(int index);

  // The row of `index` in viewport coordinates (scrolled).
  QRect rowRect(int index) const;
  ThumbnailLoader *thumbnails() const { return _thumbnails; }
  void ensureVisible(int index);

  // What a screen reader says for a row: its date, size, type and marks.
  static QString describe(const HistoryEntry &entry);
  // The name of a mark, as its tooltip and a screen reader say it.
  static QString markName(HistoryEvent::Kind kind);
  // The marks in the order a row shows them.
  static QList<HistoryEvent::Kind> orderedMarks(const QSet<HistoryEvent::Kind> &marks);

 signals:
  void currentChanged(int index);
  void activated(int index);
  // The rows on screen come near the end of those the list has.
  void moreWanted();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  bool viewportEvent(QEvent *event) override;

 private:
  int _indexAt(const QPoint &pos) const;
  bool _onScreen(const QString &file) const;
  void _updateScrollRange();
  void _askForMoreIfNear();
  void _paintRow(QPainter &p, int index);

  QList<HistoryEntry> _entries;
  // The rows showing each file, so a decoded thumbnail repaints only when one is on screen.
  QMultiHash<QString, int> _rowOf;
  ThumbnailLoader *_thumbnails;
  int _current = -1;
  bool _complete = true;
};
