#include "ui/screen_stack.h"

#include "platform/ui_activity.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/modal_layer.h"
#include "ui/modal_result_relay.h"
#include "ui/screen.h"
#include "ui/screen_curtain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace {

// The platform page transition rises from this fraction of the height below its place.
constexpr qreal kPageRise = 0.08;

void deleteScreens(const QList<Screen *> &screens) {
  for (Screen *s : screens) {
    if (!s) continue;
    s->hide();
    s->setParent(nullptr);
    s->deleteLater();
  }
}

// How long a turn may spend drawing an entering screen's face: its first paint is spread over as
// many turns as it needs, so the window keeps answering while a costly screen comes in.
constexpr std::chrono::milliseconds kFaceBudgetPerTurn{6};

}  // namespace

ScreenStack::ScreenStack(QWidget *parent) : QWidget(parent) {
  AppFonts::ensureLoaded();
  setObjectName(QStringLiteral("ScreenStack"));
  qApp->installEventFilter(this);
}

ScreenStack::~ScreenStack() { qApp->removeEventFilter(this); }

ScreenStack *ScreenStack::of(const QWidget *widget) {
  for (const QWidget *w = widget; w; w = w->parentWidget())
    if (auto *stack = qobject_cast<ScreenStack *>(const_cast<QWidget *>(w))) return stack;
  return nullptr;
}

Screen *ScreenStack::top() const {
  for (auto it = _screens.crbegin(); it != _screens.crend(); ++it)
    if (*it) return *it;
  return nullptr;
}

QList<Screen *> ScreenStack::screens() const {
  QList<Screen *> out;
  for (const auto &s : _screens)
    if (s) out.append(s);
  return out;
}

void ScreenStack::push(Screen *screen, const ScreenTransition &transition) {
  _enter(screen, transition, {});
}

QCoro::Task<> ScreenStack::pushAndWait(Screen *screen, ScreenTransition transition) {
  // The waiter resumes from the event loop, not from inside the screen's destruction.
  auto relay = std::make_shared<ModalResultRelay>();
  connect(screen, &QObject::destroyed, relay.get(), [relay]() {
    QMetaObject::invokeMethod(
        relay.get(), [relay]() { emit relay->answered({}); }, Qt::QueuedConnection);
  });
  push(screen, transition);
  co_await qCoro(relay.get(), &ModalResultRelay::answered);
}

void ScreenStack::pop() {
  _finishRunningTransition();
  _screens.removeAll(nullptr);
  if (_screens.size() < 2) return;
  Screen *leaving = _screens.takeLast();
  if (Screen *below = top()) below->show();
  emit topChanged(top());
  _exit(leaving, ScreenTransition::platformPage());
}

void ScreenStack::popUntilFirst() {
  _finishRunningTransition();
  _screens.removeAll(nullptr);
  if (_screens.size() < 2) return;
  QList<Screen *> leaving;
  while (_screens.size() > 1) leaving.prepend(_screens.takeLast());
  Screen *first = top();
  first->show();
  // Only the top one is seen leaving; the ones between go at once.
  Screen *visible = leaving.takeLast();
  deleteScreens(leaving);
  emit topChanged(first);
  _exit(visible, ScreenTransition::platformPage());
}

void ScreenStack::replaceTop(Screen *screen, const ScreenTransition &transition) {
  _finishRunningTransition();
  _screens.removeAll(nullptr);
  QList<Screen *> leaving;
  if (!_screens.isEmpty()) leaving.append(_screens.takeLast());
  _enter(screen, transition, leaving);
}

void ScreenStack::replaceAll(Screen *screen, const ScreenTransition &transition) {
  _finishRunningTransition();
  QList<Screen *> leaving = screens();
  _screens.clear();
  _enter(screen, transition, leaving);
}

void ScreenStack::_enter(Screen *screen, const ScreenTransition &transition,
                         QList<Screen *> leaving) {
  _finishRunningTransition();
  _screens.removeAll(nullptr);
  _screens.append(screen);
  screen->setParent(this);
  const bool animated =
      transition.kind != ScreenTransition::Kind::none && transition.durationMs > 0;
  // A screen that comes in by a transition waits outside the stack's area, so showing it does not
  // repaint the screens below.
  screen->setGeometry(animated ? rect().translated(width(), 0) : rect());
  screen->show();
  screen->raise();
  emit topChanged(screen);

  if (!animated) {
    deleteScreens(leaving);
    _showOnlyTop();
    return;
  }
  // The screens below stay shown while the entering one is not yet opaque.
  const bool rise = transition.kind == ScreenTransition::Kind::platformPage;
  const int riseBy = rise ? int(height() * kPageRise) : 0;
  QPointer<ScreenCurtain> curtain = new ScreenCurtain(screen, this);
  _finishRunning = [this, screen = QPointer<Screen>(screen), leaving, curtain]() {
    delete curtain;
    if (screen) screen->move(0, 0);
    deleteScreens(leaving);
    _showOnlyTop();
  };
  _transitionActivity = std::make_unique<UiActivity::Scope>(QStringLiteral("screen entering"));
  _fadeIn(curtain, transition, riseBy);
}

// The face is drawn from the next turn on, so a screen that comes in from nothing is not drawn in
// the same turn that made it; the fade starts once the face is whole.
QCoro::Task<> ScreenStack::_fadeIn(QPointer<ScreenCurtain> curtain, ScreenTransition transition,
                                   int riseBy) {
  do {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!curtain) co_return;  // the transition was ended early, or the stack is gone
  } while (!curtain->drawFace(kFaceBudgetPerTurn));
  curtain->place(0, riseBy);
  _animate(transition, 0.0, 1.0, [curtain, riseBy](qreal t) {
    if (curtain) curtain->place(t, qRound(riseBy * (1 - t)));
  });
}

void ScreenStack::_exit(Screen *leaving, const ScreenTransition &transition) {
  if (!leaving) return;
  if (transition.kind == ScreenTransition::Kind::none || transition.durationMs <= 0) {
    deleteScreens({leaving});
    _showOnlyTop();
    return;
  }
  const int riseBy =
      transition.kind == ScreenTransition::Kind::platformPage ? int(height() * kPageRise) : 0;
  QPointer<ScreenCurtain> curtain = new ScreenCurtain(leaving, this);
  // A leaving screen has been painted before: its face is drawn at once, in this turn.
  curtain->drawWholeFace();
  curtain->place(1, 0);
  _animate(transition, 1.0, 0.0, [curtain, riseBy](qreal t) {
    if (curtain) curtain->place(t, qRound(riseBy * (1 - t)));
  });
  _finishRunning = [this, leaving = QPointer<Screen>(leaving), curtain]() {
    delete curtain;
    deleteScreens({leaving.data()});
    _showOnlyTop();
  };
  _transitionActivity = std::make_unique<UiActivity::Scope>(QStringLiteral("screen leaving"));
}

void ScreenStack::_animate(const ScreenTransition &transition, qreal from, qreal to,
                           std::function<void(qreal)> step) {
  auto *animation = new QVariantAnimation(this);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setDuration(transition.durationMs);
  animation->setEasingCurve(transition.curve);
  connect(animation, &QVariantAnimation::valueChanged, this,
          [step = std::move(step)](const QVariant &v) { step(v.toReal()); });
  connect(animation, &QVariantAnimation::finished, this, [this]() { _finishRunningTransition(); });
  _animation = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScreenStack::_finishRunningTransition() {
  if (!_finishRunning) return;
  if (_animation) {
    _animation->disconnect(this);
    _animation->setCurrentTime(_animation->duration());
    _animation->stop();
  }
  auto finish = std::move(_finishRunning);
  _finishRunning = nullptr;
  finish();
  _transitionActivity.reset();
}

void ScreenStack::_showOnlyTop() {
  Screen *t = top();
  for (const auto &s : _screens) {
    if (!s) continue;
    s->setVisible(s == t);
  }
  if (t) {
    t->raise();
    if (!t->isAncestorOf(QApplication::focusWidget())) a11y::focusFirstControl(t);
  }
}

bool ScreenStack::requestBack() {
  if (ModalLayer *layer = ModalLayer::topmost(window())) {
    if (layer->isDismissible()) {
      layer->dismiss();
      return true;
    }
    return false;
  }
  Screen *t = top();
  if (!t || !t->handleBackRequest()) return false;
  if (depth() < 2) return false;  // the first screen stays: the window closes by its own button
  pop();
  return true;
}

void ScreenStack::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  for (const auto &s : _screens)
    if (s) s->resize(event->size());
}

bool ScreenStack::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
  auto *target = qobject_cast<QWidget *>(watched);
  if (!target || target->window() != window() || !isVisible()) return false;

  if (type == QEvent::MouseButtonPress) {
    if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton) return false;
    requestBack();
    return true;
  }
  auto *key = static_cast<QKeyEvent *>(event);
  const bool altLeft = key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier;
  const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
  if (!altLeft && !escape) return false;
  if (escape && !escapeIsBack()) return false;  // the focused page's, or the screen's own
  const ModalLayer *layer = ModalLayer::topmost(window());
  if (escape && layer && !layer->isDismissible())
    return true;  // a modal layer that insists on an answer swallows Escape
  requestBack();
  return true;
}

bool ScreenStack::escapeIsBack() const {
  QWidget *focus = QApplication::focusWidget();
  // A browser engine's view takes the keyboard through a child of its own.
  bool inPage = false;
  for (QWidget *w = focus; w && !inPage; w = w->parentWidget())
    inPage = w->inherits("QWebEngineView");
  if (const ModalLayer *layer = ModalLayer::topmost(window()))
    return !(inPage && layer->isAncestorOf(focus));
  const Screen *t = top();
  return !inPage && t && t->escapeGoesBack();
}
