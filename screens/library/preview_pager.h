#pragma once

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVariantAnimation;

// The preview's pages, one picture each, as wide as the view: each picture fitted inside its page
// (a broken-image icon when it cannot be decoded), zoomable with the wheel, a pinch, double-click
// or +/−, and pannable by dragging or with the arrow keys while zoomed. Unzoomed, a horizontal
// drag swipes to the next page and a vertical one drags the picture's file out of the window;
// the arrow keys and Page Up/Down page too. Pictures are decoded off the UI thread, the shown page
// and its neighbours only.
class PreviewPager : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kMaxZoom = 5;

  PreviewPager(const QStringList &files, int initialIndex, QWidget *parent = nullptr);

  int index() const { return _index; }
  int count() const { return int(_files.size()); }
  qreal zoom() const { return _zoom; }
  QPointF pan() const { return _pan; }
  // True once the page's picture was decoded, or found undecodable.
  bool pageSettled(int index) const;
  bool pageFailed(int index) const { return _failed.contains(index); }

  void goTo(int index);
  void setZoom(qreal zoom, const QPointF &anchor);

 signals:
  void indexChanged(int index);
  // The shown picture's file is dragged out of the window; `look` is its decoded picture, or null.
  void dragStarted(const QString &file, const QImage &look);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool event(QEvent *event) override;

 private:
  QRectF _fitted(int index) const;
  void _panBy(const QPointF &delta);
  void _clampPan();
  void _decodeAround();
  QCoro::Task<> _decode(int index);
  void _animateOffset(qreal from);

  QStringList _files;
  int _index;
  qreal _zoom = 1;
  QPointF _pan;
  qreal _offset = 0;  // horizontal shift of the pages while swiping or settling
  QHash<int, QImage> _images;
  QSet<int> _failed;
  QSet<int> _decoding;
  QPointF _dragFrom;
  QPointF _pressedAt;
  bool _dragging = false;
  QPointer<QVariantAnimation> _settle;
};
