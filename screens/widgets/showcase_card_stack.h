#pragma once

#include "screens/widgets/showcase_card_data.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>

#include <qcoro/qcorotask.h>

class QVariantAnimation;
class Spinner;

// The home screen's showcase: up to twelve of the newest pictures saved in Documents/Vexal (or
// five colour cards), as a deck whose top card flips away on a tap (phone windows) or as a
// carousel of half-width pages that can be swiped far both ways (tablet windows). Both advance on
// their own at the autoplay interval; nothing runs while the stack is hidden.
class ShowcaseCardStack : public QWidget {
  Q_OBJECT
 public:
  // The cards' area; the widget adds room above and below it for the lifted card and the shadow.
  static constexpr int areaHeight = 320;
  static constexpr int roomAbove = 40;
  static constexpr int roomBelow = 48;
  static constexpr int flipMs = 650;
  static constexpr int pageMs = 550;

  // How a card is placed relative to its resting place: moved down by `dy`, turned by `rotation`
  // radians and scaled by `scale` about its centre, drawn with `opacity`.
  struct Placement {
    qreal dy = 0;
    qreal rotation = 0;
    qreal scale = 1;
    qreal opacity = 1;
  };
  // The deck's card at depth position `n` while the flip stands at `t`: behind cards move up one
  // place as the top card lifts, turns, grows and fades.
  static Placement deckPlacement(int n, qreal t);
  // A card with flip value `t`.
  static Placement flipPlacement(qreal t);
  // A carousel page `distance` pages from the scroll position.
  static Placement carouselPlacement(qreal distance);

  // The picture files of Documents/Vexal (or of `folder`), newest first; empty when the folder is
  // missing or cannot be read.
  static QStringList _scanVexalFolder();
  static QStringList _scanVexalFolder(const QString &folder);

  explicit ShowcaseCardStack(std::chrono::milliseconds autoplayInterval = std::chrono::seconds(4),
                             QWidget *parent = nullptr);
  ~ShowcaseCardStack() override;

  const QList<ShowcaseCardData> &cards() const { return _cards; }
  bool isLoading() const { return _loadingCards; }
  int front() const { return _front; }
  int page() const { return _page; }
  qreal scrollPosition() const { return _position; }
  qreal flipValue() const { return _flipValue; }
  bool isFlipping() const;
  // True while the carousel moves to a page.
  bool isPaging() const;
  bool isAutoplayRunning() const { return _autoplay.isActive(); }
  // True when the window is a tablet's: the carousel shows instead of the deck.
  bool isCarousel() const;
  qint64 framesPainted() const { return _framesPainted; }
  // How many times a card was drawn (once each, and again on a screen of another density).
  qint64 cardsDrawn() const { return _cardsDrawn; }

  // The deck: starts the flip unless one is running.
  void flip();
  // Shows the deck as a flip stands at `t` (renders and benchmarks); a running flip stops.
  void setFlipValue(qreal t);
  // The carousel: moves to `page` over `ms` (0 jumps).
  void animateToPage(int page, int ms);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  // Reads the folder and decodes the cards' pictures on a worker, then draws each card in a turn
  // of its own; the window keeps its frames meanwhile.
  QCoro::Task<> _loadCards();
  void _startAutoplay();
  void _onAutoplayTick();
  void _onFlipFinished();
  void _setPosition(qreal position);
  void _buildDeck(QPainter &p, const QRectF &area);
  void _buildCarousel(QPainter &p, const QRectF &area);
  void _drawCard(QPainter &p, int index, const QPointF &centre, const Placement &placement);
  const QPixmap &_cardPixmap(int index);
  qreal _pageWidth() const;

  QList<ShowcaseCardData> _cards;
  bool _loadingCards = true;
  int _front = 0;
  int _page = 0;
  qreal _position = 0;
  qreal _flipValue = 0;
  QVariantAnimation *_flipCtrl;
  QPointer<QVariantAnimation> _pageCtrl;
  QTimer _autoplay;
  std::chrono::milliseconds _autoplayInterval;
  Spinner *_spinner;
  QHash<int, QPixmap> _pixmaps;
  // The cards' pictures, decoded on a worker for `_pictureDpr`.
  QList<QImage> _pictures;
  qreal _pictureDpr = 0;
  qreal _pixmapDpr = 0;
  qint64 _cardsDrawn = 0;
  // Pointer state of the carousel drag.
  bool _pressed = false;
  bool _dragging = false;
  qreal _pressX = 0;
  qreal _pressPosition = 0;
  qint64 _framesPainted = 0;
};
