/*
 * Tracks whether the program is resumed, inactive or paused. Several sources lead to update(): the
 * toolkit's application-state signal, the window's show, hide and window-state events, and the
 * screen saver's ActiveChanged signal. update() recomputes the state through decide() and emits
 * stateChanged only when the state differs from the stored one.
 */
#include "platform/qt_app_lifecycle.h"

#include "platform/after_first_frame.h"

#include <QEvent>
#include <QGuiApplication>

#ifdef VEXAL_SESSION_BUS
#include <QDBusConnection>
#endif

QtAppLifecycle::QtAppLifecycle(QWidget *window, QObject *parent)
    : AppLifecycle(parent), _window(window) {
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { update(state); });
  if (_window) _window->installEventFilter(this);
#ifdef VEXAL_SESSION_BUS
  runAfterFirstFrame(_window, this, [this] {
    // Any sender: the screen saver's well-known name belongs to whichever desktop runs it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const char *name : {"freedesktop", "gnome"}) {
      const QString iface = QStringLiteral("org.%1.ScreenSaver").arg(QLatin1String(name));
      const QString path = QStringLiteral("/org/%1/ScreenSaver").arg(QLatin1String(name));
      bus.connect(QString(), path, iface, QStringLiteral("ActiveChanged"), this,
                  SLOT(onScreenSaverActiveChanged(bool)));
    }
  });
#endif
  // Sets the starting state from the current conditions. Since _state starts as resumed, a
  // stateChanged is emitted here if the conditions disagree.
  update();
}

AppLifecycle::State QtAppLifecycle::decide(bool applicationActive, bool windowVisible,
                                           bool screenSaverActive) {
  // A locked screen or hidden window pauses even an active application: decide(true, false, false)
  // is paused, while decide(false, true, false) is inactive.
  if (screenSaverActive || !windowVisible) return State::paused;
  return applicationActive ? State::resumed : State::inactive;
}

bool QtAppLifecycle::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      update();
      break;
    default:
      break;
  }
  // The event is only observed, never consumed; it is passed on to the base class's filter.
  return AppLifecycle::eventFilter(watched, event);
}

void QtAppLifecycle::onScreenSaverActiveChanged(bool active) {
  _screenSaverActive = active;
  update();
}

void QtAppLifecycle::update() { update(QGuiApplication::applicationState()); }

// `app` is the application state as the toolkit announced it.
void QtAppLifecycle::update(Qt::ApplicationState app) {
  // Without a window to watch (a window not made yet) the application state alone counts.
  const bool visible = _window ? _window->isVisible() && !_window->isMinimized()
                               : app != Qt::ApplicationHidden && app != Qt::ApplicationSuspended;
  const State next = decide(app == Qt::ApplicationActive, visible, _screenSaverActive);
  // Unchanged states emit nothing, so two Show events in a row cause no duplicate signal.
  if (next == _state) return;
  _state = next;
  emit stateChanged(next);
}
