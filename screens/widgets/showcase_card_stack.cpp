#include "screens/widgets/showcase_card_stack.h"

#include "platform/known_folders.h"
#include "platform/platform.h"
#include "platform/work_pool.h"
#include "screens/library/library_folder.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/showcase_card_view.h"
#include "screens/widgets/spinner.h"
#include "ui/curves.h"
#include "ui/responsive.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace {

// A drag shorter than this (logical pixels) is a tap.
constexpr qreal kDragSlop = 6;
// A released drag moves on to the next page once it went this part of a page.
constexpr qreal kPageTurn = 0.15;
constexpr int kSettleMs = 300;

qreal clamp01(qreal v) { return std::clamp<qreal>(v, 0, 1); }

QString documentsFolder() {
  try {
    return Platform::knownFolders().documents();
  } catch (const FacilityMissing &) {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
}

struct LoadedCards {
  QList<ShowcaseCardData> cards;
  QList<QImage> pictures;
};

// The cards of `folder`'s pictures (or the built-in ones), their pictures decoded for `dpr`.
LoadedCards loadCards(const QString &folder, qreal dpr) {
  LoadedCards loaded;
  loaded.cards = ShowcaseCardData::fromFiles(ShowcaseCardStack::_scanVexalFolder(folder));
  if (loaded.cards.isEmpty()) loaded.cards = ShowcaseCardData::builtInCards();
  for (const ShowcaseCardData &card : std::as_const(loaded.cards))
    loaded.pictures.append(ShowcaseCardView::decodePicture(card, dpr));
  return loaded;
}

}  // namespace

ShowcaseCardStack::Placement ShowcaseCardStack::deckPlacement(int n, qreal t) {
  const qreal d = std::max(n - t, qreal(0));
  return {18 * d, 0, 1 - 0.06 * d, clamp01(1 - 0.18 * d)};
}

ShowcaseCardStack::Placement ShowcaseCardStack::flipPlacement(qreal t) {
  return {-60 * t, 0.18 * t, 1 + 0.06 * t, clamp01(1 - t)};
}

ShowcaseCardStack::Placement ShowcaseCardStack::carouselPlacement(qreal distance) {
  const qreal d = clamp01(distance);
  return {0, 0, 1 - 0.1 * d, 1 - 0.3 * d};
}

QStringList ShowcaseCardStack::_scanVexalFolder() {
  return _scanVexalFolder(documentsFolder() + QStringLiteral("/Vexal"));
}

QStringList ShowcaseCardStack::_scanVexalFolder(const QString &folder) {
  // The library's own listing: the same pictures, newest first, each file's time read once (a
  // sort that asked for it at every comparison kept a worker's core busy for a thousand
  // pictures, just as home appeared).
  // A folder that cannot be listed has no cards to give.
  try {
    return LibraryFolder::list(folder);
  } catch (const std::runtime_error &) {
    return {};
  }
}

ShowcaseCardStack::ShowcaseCardStack(std::chrono::milliseconds autoplayInterval, QWidget *parent)
    : QWidget(parent),
      _flipCtrl(new QVariantAnimation(this)),
      _autoplayInterval(autoplayInterval),
      _spinner(new Spinner(22, 2.4, AppColors::accent(), this)) {
  setObjectName(QStringLiteral("showcaseCardStack"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  _flipCtrl->setStartValue(0.0);
  _flipCtrl->setEndValue(1.0);
  _flipCtrl->setDuration(flipMs);
  connect(_flipCtrl, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _flipValue = v.toReal();
    update();
  });
  connect(_flipCtrl, &QVariantAnimation::finished, this, &ShowcaseCardStack::_onFlipFinished);
  _autoplay.setTimerType(Qt::PreciseTimer);
  connect(&_autoplay, &QTimer::timeout, this, &ShowcaseCardStack::_onAutoplayTick);
  // The folder is read once the stack is on its way to the screen, not while it is being built.
  QTimer::singleShot(0, this, [this] { _loadCards(); });
}

ShowcaseCardStack::~ShowcaseCardStack() {
  _autoplay.stop();
  _flipCtrl->stop();
  if (_pageCtrl) _pageCtrl->stop();
}

bool ShowcaseCardStack::isFlipping() const {
  return _flipCtrl->state() == QAbstractAnimation::Running;
}

bool ShowcaseCardStack::isPaging() const {
  return _pageCtrl && _pageCtrl->state() == QAbstractAnimation::Running;
}

bool ShowcaseCardStack::isCarousel() const { return Responsive::isTablet(this); }

QSize ShowcaseCardStack::sizeHint() const {
  return QSize(ShowcaseCardView::width, roomAbove + areaHeight + roomBelow);
}

QSize ShowcaseCardStack::minimumSizeHint() const { return sizeHint(); }

QCoro::Task<> ShowcaseCardStack::_loadCards() {
  QPointer<ShowcaseCardStack> self(this);
  const QString folder = documentsFolder() + QStringLiteral("/Vexal");
  const qreal dpr = devicePixelRatioF();
  // Scanning a folder of a thousand pictures and decoding the newest ones takes longer than a
  // frame: it runs on a worker, and each card is drawn from its decoded picture when first shown.
  QFuture<LoadedCards> loading = QtConcurrent::run(workPool(), loadCards, folder, dpr);
  co_await loading;
  if (!self) co_return;
  LoadedCards loaded = loading.result();
  _cards = loaded.cards;
  _pictures = loaded.pictures;
  _pictureDpr = dpr;
  _pixmaps.clear();
  // Each card is drawn in a turn of its own while the spinner still shows: a dozen drawn in the
  // first frame that shows them took longer than a frame.
  for (int i = 0; i < _cards.size(); ++i) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self) co_return;
    if (i < _cards.size()) _cardPixmap(i);
  }
  _loadingCards = false;
  _spinner->hide();
  _front = 0;
  _page = int(_cards.size()) * 1000;
  _position = _page;
  update();
  _startAutoplay();
}

void ShowcaseCardStack::_startAutoplay() {
  _autoplay.stop();
  if (_cards.size() < 2 || !isVisible()) return;
  _autoplay.start(_autoplayInterval);
}

void ShowcaseCardStack::_onAutoplayTick() {
  if (!isVisible()) return;
  if (isCarousel())
    animateToPage(int(std::lround(_position)) + 1, pageMs);
  else
    flip();
}

void ShowcaseCardStack::flip() {
  if (_cards.isEmpty() || isFlipping()) return;
  _flipCtrl->start();
}

void ShowcaseCardStack::setFlipValue(qreal t) {
  _flipCtrl->stop();
  _flipValue = clamp01(t);
  update();
}

void ShowcaseCardStack::_onFlipFinished() {
  if (_cards.isEmpty()) return;
  _front = (_front + 1) % int(_cards.size());
  _flipValue = 0;
  update();
}

void ShowcaseCardStack::animateToPage(int page, int ms) {
  if (_pageCtrl) _pageCtrl->stop();
  if (ms <= 0) {
    _setPosition(page);
    return;
  }
  auto *animation = new QVariantAnimation(this);
  animation->setStartValue(_position);
  animation->setEndValue(qreal(page));
  animation->setDuration(ms);
  animation->setEasingCurve(ms == pageMs ? curves::easeInOutCubic() : curves::easeOutCubic());
  connect(animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant &v) { _setPosition(v.toReal()); });
  _pageCtrl = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ShowcaseCardStack::_setPosition(qreal position) {
  const qreal count = qreal(_cards.size());
  // The carousel holds count × 2000 pages.
  _position = std::clamp<qreal>(position, 0, std::max<qreal>(0, count * 2000 - 1));
  const int page = int(std::lround(_position));
  if (page != _page) _page = page;
  update();
}

qreal ShowcaseCardStack::_pageWidth() const { return std::max(1.0, width() * 0.5); }

void ShowcaseCardStack::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _spinner->move(int(width() / 2.0 - _spinner->width() / 2.0),
                 int(roomAbove + areaHeight / 2.0 - _spinner->height() / 2.0));
}

void ShowcaseCardStack::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!_loadingCards) _startAutoplay();
}

void ShowcaseCardStack::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  // Hidden (the studio page is showing, or another screen is on top): no timer, no frames.
  _autoplay.stop();
  if (isFlipping()) {
    _flipCtrl->stop();
    _onFlipFinished();
  }
  if (_pageCtrl) {
    const qreal end = _pageCtrl->endValue().toReal();
    _pageCtrl->stop();
    _setPosition(end);
  }
}

void ShowcaseCardStack::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = true;
  _dragging = false;
  _pressX = event->position().x();
  _pressPosition = _position;
}

void ShowcaseCardStack::mouseMoveEvent(QMouseEvent *event) {
  if (!_pressed || !isCarousel() || _cards.isEmpty()) return;
  const qreal dx = event->position().x() - _pressX;
  if (!_dragging && std::abs(dx) < kDragSlop) return;
  if (!_dragging) {
    _dragging = true;
    if (_pageCtrl) _pageCtrl->stop();
    _pressPosition = _position;
    _pressX = event->position().x();
    return;
  }
  _setPosition(_pressPosition - dx / _pageWidth());
}

void ShowcaseCardStack::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !_pressed) return;
  _pressed = false;
  if (_loadingCards || _cards.isEmpty()) return;
  if (!isCarousel()) {
    if (rect().contains(event->position().toPoint())) flip();
    return;
  }
  if (!_dragging) return;
  _dragging = false;
  const qreal moved = _position - _pressPosition;
  int target = int(std::lround(_pressPosition));
  if (moved > kPageTurn) target = int(std::ceil(_position));
  if (moved < -kPageTurn) target = int(std::floor(_position));
  animateToPage(target, kSettleMs);
  // A swipe restarts the wait for the next automatic advance.
  _startAutoplay();
}

const QPixmap &ShowcaseCardStack::_cardPixmap(int index) {
  const qreal dpr = devicePixelRatioF();
  if (dpr != _pixmapDpr) {
    _pixmaps.clear();
    _pixmapDpr = dpr;
  }
  auto it = _pixmaps.find(index);
  // A card is drawn once and reused on every frame; its picture was decoded on the worker (again
  // here only when the window moved to a screen of another density).
  if (it == _pixmaps.end()) {
    const bool decoded = dpr == _pictureDpr && index < _pictures.size();
    ++_cardsDrawn;
    it = _pixmaps.insert(index, decoded ? ShowcaseCardView::render(_cards[index], dpr, _pictures[index])
                                        : ShowcaseCardView::render(_cards[index], dpr));
  }
  return it.value();
}

void ShowcaseCardStack::_drawCard(QPainter &p, int index, const QPointF &centre,
                                  const Placement &placement) {
  if (placement.opacity <= 0) return;
  const QPixmap &pixmap = _cardPixmap(index);
  p.save();
  p.setOpacity(placement.opacity);
  p.translate(centre.x(), centre.y() + placement.dy);
  if (placement.rotation != 0) p.rotate(placement.rotation * 180.0 / std::numbers::pi);
  p.scale(placement.scale, placement.scale);
  const qreal w = ShowcaseCardView::width + 2 * ShowcaseCardView::shadowMargin;
  const qreal h = ShowcaseCardView::height + 2 * ShowcaseCardView::shadowMargin;
  p.drawPixmap(QPointF(-w / 2, -h / 2), pixmap);
  p.restore();
}

void ShowcaseCardStack::_buildDeck(QPainter &p, const QRectF &area) {
  const int count = int(_cards.size());
  const int shown = std::min(count, 3);
  const qreal t = _flipValue;
  for (int n = shown - 1; n >= 0; --n) {
    const int index = (n + _front) % count;
    Placement placement = deckPlacement(n, t);
    if (n == 0) {
      // The top card: no depth, the flip's lift, turn, growth and fade.
      const Placement flipped = flipPlacement(t);
      placement.dy += flipped.dy;
      placement.rotation = flipped.rotation;
      placement.scale *= flipped.scale;
      placement.opacity *= flipped.opacity;
    }
    _drawCard(p, index, area.center(), placement);
  }
}

void ShowcaseCardStack::_buildCarousel(QPainter &p, const QRectF &area) {
  const int count = int(_cards.size());
  const qreal pageWidth = _pageWidth();
  const int first = int(std::floor(_position - (area.width() / 2) / pageWidth)) - 1;
  const int last = int(std::ceil(_position + (area.width() / 2) / pageWidth)) + 1;
  // The nearest pages are drawn last, on top of their neighbours.
  QList<int> pages;
  for (int i = std::max(0, first); i <= last; ++i) pages.append(i);
  std::stable_sort(pages.begin(), pages.end(), [this](int a, int b) {
    return std::abs(a - _position) > std::abs(b - _position);
  });
  for (const int i : pages) {
    const qreal offset = i - _position;
    const QPointF centre(area.center().x() + offset * pageWidth, area.center().y());
    _drawCard(p, i % count, centre, carouselPlacement(std::abs(offset)));
  }
}

void ShowcaseCardStack::paintEvent(QPaintEvent *) {
  ++_framesPainted;
  const QRectF area(0, roomAbove, width(), areaHeight);
  if (_loadingCards || _cards.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (isCarousel())
    _buildCarousel(p, area);
  else
    _buildDeck(p, area);
}
