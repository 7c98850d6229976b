#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

class QVariantAnimation;
class ThumbnailLoader;

// The library's grid: square tiles, three to a row, 10 pixels apart, each showing its picture
// cropped to fill (a plain light tile when it cannot be decoded). Selected tiles carry a tinted
// overlay, an accent border and a check badge that fades in and out. Tiles are painted, not
// widgets, and only the rows on screen ask for thumbnails.
//
// A click (or Enter on the current tile) is a tap; holding the button for the long-press time (or
// Space on the current tile) is a long press. Arrow keys move the current tile. A press that
// moves away drags the tile's file out of the window, or the whole selection when the tile is in
// it.
class LibraryGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kColumns = 3;
  static constexpr int kSpacing = 10;
  static constexpr int kBadgeFadeMs = 180;
  static constexpr int kLongPressMs = 500;

  explicit LibraryGrid(QWidget *parent = nullptr);

  void setFiles(const QStringList &files);
  void setSelection(const QSet<QString> &selected);
  QStringList files() const { return _files; }

  // The tile of `index` in viewport coordinates (scrolled), and its badge's current opacity.
  QRect tileRect(int index) const;
  qreal badgeOpacity(const QString &path) const { return _badge.value(path, 0); }
  ThumbnailLoader *thumbnails() const { return _thumbnails; }
  // Scrolls so that the tile of `index` is on screen.
  void ensureVisible(int index);

 signals:
  void tapped(int index);
  void longPressed(int index);
  // The files a drag out of the grid carries, in the grid's order.
  void dragStarted(const QStringList &files);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

 private:
  int _tileSide() const;
  int _indexAt(const QPoint &pos) const;
  bool _onScreen(const QString &path) const;
  void _updateScrollRange();
  void _fadeBadge(const QString &path, qreal to);

  QStringList _files;
  QHash<QString, int> _indexOf;
  QSet<QString> _selected;
  QHash<QString, qreal> _badge;
  QHash<QString, QPointer<QVariantAnimation>> _fades;
  ThumbnailLoader *_thumbnails;
  QTimer _longPress;
  int _pressed = -1;
  bool _longPressFired = false;
  QPoint _pressPos;
  int _current = 0;
};
