/*
 * The constructor takes the content, covers the window with a barrier and fades the barrier in.
 * `open` then awaits the relay's `answered` signal. `close` answers once, hides the route and
 * queues its deletion, and the destructor answers an invalid value if nothing answered before. The
 * relay is shared with the coroutine and with the queued emission, so the waiter resumes after the
 * route is gone. The window's resizes make the route cover the window again and place the content
 * again.
 */
#include "ui/modal_route.h"

#include "ui/accessibility.h"
#include "ui/modal_result_relay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <qcoro/qcorosignal.h>

namespace {

constexpr int kMargin = 24;
const char *kRouteProperty = "vexalModalRoute";

}  // namespace

ModalRoute::ModalRoute(QWidget *window, QWidget *content, Options options)
    : ModalLayer(window),
      _content(content),
      _options(options),
      _relay(std::make_shared<ModalResultRelay>()) {
  setObjectName(QStringLiteral("ModalRoute"));
  setAttribute(Qt::WA_NoSystemBackground);
  setProperty(kRouteProperty, true);
  content->setParent(this);
  // The route covers the whole window before `_place`, because `_place` reads `rect()`.
  setGeometry(window->rect());
  window->installEventFilter(this);
  _place();
  show();
  raise();
  content->show();
  a11y::focusFirstControl(content);

  auto *fade = new QVariantAnimation(this);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setDuration(_options.transitionMs);
  // Each step repaints the barrier around the content, not the content: a dialog of many parts
  // painted at every step cost most of each frame. The last step repaints everything, so the
  // corners of a rounded dialog end on the barrier's final colour.
  connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _opacity = v.toReal();
    update(_content ? QRegion(rect()).subtracted(_content->geometry()) : QRegion(rect()));
  });
  connect(fade, &QVariantAnimation::finished, this, qOverload<>(&QWidget::update));
  // With no transition the barrier is fully opaque at once.
  if (_options.transitionMs <= 0) _opacity = 1;
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// A route destroyed along with its window still answers, with an invalid QVariant; `_answered`
// stops a second answer.
ModalRoute::~ModalRoute() { _answer({}); }

QCoro::Task<QVariant> ModalRoute::open(QWidget *context, QWidget *content, Options options) {
  QWidget *window = context->window();
  auto *route = new ModalRoute(window, content, options);
  // The coroutine keeps its own reference, so the relay outlives the route.
  std::shared_ptr<ModalResultRelay> relay = route->_relay;
  const QVariant result = co_await qCoro(relay.get(), &ModalResultRelay::answered);
  co_return result;
}

ModalRoute *ModalRoute::topmost(const QWidget *window) {
  if (!window) return nullptr;
  const QObjectList children = window->children();
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    auto *route = qobject_cast<ModalRoute *>(*it);
    // A closing route stays a child until deleteLater runs, so it is skipped here.
    if (route && !route->_closing) return route;
  }
  return nullptr;
}

ModalRoute *ModalRoute::of(const QWidget *widget) {
  // Walks up through the parents, so a widget nested deep in the content still finds its route.
  for (const QWidget *w = widget; w; w = w->parentWidget())
    if (auto *route = qobject_cast<ModalRoute *>(const_cast<QWidget *>(w))) return route;
  return nullptr;
}

void ModalRoute::close(const QVariant &result) {
  if (_closing) return;
  // `_closing` is set first, so a re-entrant close returns at once.
  _closing = true;
  _answer(result);
  hide();
  deleteLater();
}

void ModalRoute::_answer(const QVariant &result) {
  if (_answered) return;
  _answered = true;
  // Resumes the waiter from the event loop; the relay is kept alive by the queued call.
  std::shared_ptr<ModalResultRelay> relay = _relay;
  // A queued call means the waiter never resumes inside `close` or the destructor.
  QMetaObject::invokeMethod(
      relay.get(), [relay, result]() { emit relay->answered(result); }, Qt::QueuedConnection);
}

void ModalRoute::_place() {
  if (!_content) return;
  const QRect area = rect();
  QSize hint = _content->sizeHint().expandedTo(_content->minimumSizeHint());
  switch (_options.placement) {
    case Placement::dialog: {
      // For example, a hint 500 wide in a window 400 wide with a margin of 24 gives 352.
      const int w = qMin(hint.width(), area.width() - 2 * _options.margin);
      const int h =
          qMin(_content->hasHeightForWidth() ? _content->heightForWidth(w) : hint.height(),
               area.height() - 2 * _options.margin);
      // Centred with the odd pixel, if any, on the right and at the bottom.
      _content->setGeometry(
          QRect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h));
      break;
    }
    case Placement::sheet: {
      // The sheet is at least min(area, 640) wide, at least its hint and at most the area: an area
      // of 1000 with a hint of 300 gives 640, and an area of 500 gives 500.
      const int w = qMin(area.width(), qMax(hint.width(), qMin(area.width(), 640)));
      const int h =
          qMin(_content->hasHeightForWidth() ? _content->heightForWidth(w) : hint.height(),
               area.height() - kMargin);
      // Using bottom() + 1 − h puts the sheet's lower edge on the window's lower edge.
      _content->setGeometry(QRect(area.x() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h));
      break;
    }
    case Placement::drawer: {
      const int w = qMin(hint.width(), area.width());
      // The drawer takes the full height, against the right edge.
      _content->setGeometry(QRect(area.right() + 1 - w, 0, w, area.height()));
      break;
    }
  }
}

void ModalRoute::paintEvent(QPaintEvent *) {
  QPainter p(this);
  QColor barrier = _options.barrierColor;
  // The barrier's own alpha is scaled by the fade, so 0x8A at opacity 0.5 paints at about 69.
  barrier.setAlphaF(barrier.alphaF() * _opacity);
  p.fillRect(rect(), barrier);
}

void ModalRoute::mousePressEvent(QMouseEvent *event) {
  // Presses that reach the route itself fell outside the content: on the barrier.
  if (_options.barrierDismissible && event->button() == Qt::LeftButton) close();
  // The press is accepted even when it does not close the route, so it never reaches the widgets
  // beneath.
  event->accept();
}

bool ModalRoute::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    // The route covers the window again before the content is placed, since `_place` reads the new
    // rect.
    setGeometry(parentWidget()->rect());
    _place();
  }
  return false;
}
