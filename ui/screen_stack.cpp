#include "ui/screen_stack.h"

#include "platform/ui_activity.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/modal_layer.h"
#include "ui/modal_result_relay.h"
#include "ui/screen.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <qcoro/qcorosignal.h>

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
  Screen *below = top();
  _screens.append(screen);
  screen->setParent(this);
  screen->setGeometry(rect());
  screen->show();
  screen->raise();
  emit topChanged(screen);

  // Keeps the screens below the entering one visible while it is not yet opaque.
  auto finish = [this, screen = QPointer<Screen>(screen), leaving]() {
    if (screen) {
      screen->setGraphicsEffect(nullptr);
      screen->move(0, 0);
    }
    deleteScreens(leaving);
    _showOnlyTop();
  };

  if (transition.kind == ScreenTransition::Kind::none || transition.durationMs <= 0) {
    Q_UNUSED(below);
    finish();
    return;
  }

  auto *effect = new QGraphicsOpacityEffect(screen);
  effect->setOpacity(0);
  screen->setGraphicsEffect(effect);
  const bool rise = transition.kind == ScreenTransition::Kind::platformPage;
  const int riseBy = rise ? int(height() * kPageRise) : 0;
  screen->move(0, riseBy);

  auto *animation = new QVariantAnimation(this);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  animation->setDuration(transition.durationMs);
  animation->setEasingCurve(transition.curve);
  connect(animation, &QVariantAnimation::valueChanged, screen,
          [screen, effect, riseBy](const QVariant &v) {
            const qreal t = v.toReal();
            effect->setOpacity(t);
            screen->move(0, qRound(riseBy * (1 - t)));
          });
  _finishRunning = finish;
  _transitionActivity = std::make_unique<UiActivity::Scope>(QStringLiteral("screen entering"));
  connect(animation, &QVariantAnimation::finished, this, [this]() { _finishRunningTransition(); });
  _animation = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScreenStack::_exit(Screen *leaving, const ScreenTransition &transition) {
  if (!leaving) return;
  leaving->raise();
  if (transition.kind == ScreenTransition::Kind::none || transition.durationMs <= 0) {
    deleteScreens({leaving});
    _showOnlyTop();
    return;
  }
  auto *effect = new QGraphicsOpacityEffect(leaving);
  leaving->setGraphicsEffect(effect);
  const int riseBy =
      transition.kind == ScreenTransition::Kind::platformPage ? int(height() * kPageRise) : 0;
  auto *animation = new QVariantAnimation(this);
  animation->setStartValue(1.0);
  animation->setEndValue(0.0);
  animation->setDuration(transition.durationMs);
  animation->setEasingCurve(transition.curve);
  connect(animation, &QVariantAnimation::valueChanged, leaving,
          [leaving, effect, riseBy](const QVariant &v) {
            const qreal t = v.toReal();
            effect->setOpacity(t);
            leaving->move(0, qRound(riseBy * (1 - t)));
          });
  _finishRunning = [this, leaving = QPointer<Screen>(leaving)]() {
    deleteScreens({leaving.data()});
    _showOnlyTop();
  };
  _transitionActivity = std::make_unique<UiActivity::Scope>(QStringLiteral("screen leaving"));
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
