#pragma once

#include "platform/ui_activity.h"
#include "ui/screen_transition.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QVariantAnimation;
class Screen;
class ScreenCurtain;

// The stack of full-window screens inside the main window. The top screen is shown; screens below
// it stay alive (and keep their state) but hidden. The system back request (Alt+Left, the mouse
// back button) is offered to the topmost modal layer, else to the top screen, which may refuse it.
// Escape is the back request only where no page owns it: it closes the topmost modal layer (unless
// a page inside that layer has the keyboard), and on a screen without one it goes back only when
// the screen says Escape means back there and no browser view has the keyboard; otherwise it
// reaches the focused widget (a page's own menus and viewers close on it).
class ScreenStack : public QWidget {
  Q_OBJECT
 public:
  explicit ScreenStack(QWidget *parent = nullptr);
  ~ScreenStack() override;

  // The stack that holds `widget` (the widget itself, a screen on it, or anything inside one).
  static ScreenStack *of(const QWidget *widget);

  void push(Screen *screen, const ScreenTransition &transition = ScreenTransition::platformPage());
  // Pushes and completes when `screen` has been removed from the stack (or the stack is gone).
  QCoro::Task<> pushAndWait(Screen *screen,
                            ScreenTransition transition = ScreenTransition::platformPage());
  // Removes the top screen (never the last one); the screen below shows again.
  void pop();
  // Removes every screen above the first one.
  void popUntilFirst();
  // Replaces the top screen with `screen`.
  void replaceTop(Screen *screen, const ScreenTransition &transition);
  // Replaces every screen with `screen`.
  void replaceAll(Screen *screen, const ScreenTransition &transition);

  Screen *top() const;
  int depth() const { return int(_screens.size()); }
  QList<Screen *> screens() const;

  // Offers the back request to the topmost modal layer first (a toolkit route or a studio dialog),
  // then to the top screen.
  // Answers true when something acted on it.
  bool requestBack();

  // True while an entrance or exit animation runs.
  bool isAnimating() const { return bool(_finishRunning); }

 signals:
  void topChanged(Screen *top);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // Whether Escape pressed now is the back request (see the class comment).
  bool escapeIsBack() const;
  void _enter(Screen *screen, const ScreenTransition &transition, QList<Screen *> leaving);
  void _exit(Screen *leaving, const ScreenTransition &transition);
  // Draws the entering screen's face over as many turns as it needs, then fades it in.
  QCoro::Task<> _fadeIn(QPointer<ScreenCurtain> curtain, ScreenTransition transition, int riseBy);
  void _finishRunningTransition();
  // Runs the transition's curve from `from` to `to`, handing each value to `step`; its end
  // finishes the transition.
  void _animate(const ScreenTransition &transition, qreal from, qreal to,
                std::function<void(qreal)> step);
  void _showOnlyTop();

  QList<QPointer<Screen>> _screens;
  QPointer<QVariantAnimation> _animation;
  std::function<void()> _finishRunning;
  // Names the running transition in what the UI thread is busy with.
  std::unique_ptr<UiActivity::Scope> _transitionActivity;
};
