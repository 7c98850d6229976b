#include "platform/qt_window_manager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <cmath>

QtWindowManager::QtWindowManager(QWidget *window) : _window(window) {}

QWidget &QtWindowManager::window() const {
  if (!_window) throw std::logic_error("the top-level window is gone");
  return *_window;
}

QCoro::Task<> QtWindowManager::ensureInitialized() {
  window();  // fails early when the host gave no window
  co_return;
}

QCoro::Task<> QtWindowManager::waitUntilReadyToShow(const WindowOptions &options,
                                                    std::function<QCoro::Task<>()> ready) {
  // A window the host left in full screen, maximised or minimised is first brought back to a
  // normal window, so the size and position below are the ones the user gets on restore.
  const bool leftSpecialState = isFullScreen() || isMaximized() || isMinimized();
  if (isFullScreen()) setFullScreen(false);
  if (isMaximized()) unmaximize();
  if (isMinimized()) restore();
  if (leftSpecialState) {
    // The platform answers a state change with its own geometry change, delivered later; let it
    // land first, or it would overwrite the size and position set below.
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
  }
  if (!options.size.isEmpty()) setSize(options.size);
  if (options.center) center();
  if (!options.minimumSize.isEmpty()) setMinimumSize(options.minimumSize);
  if (options.backgroundColor.isValid()) setBackgroundColor(options.backgroundColor);
  if (!options.title.isNull()) setTitle(options.title);

  // A Qt window can be shown as soon as it is configured; the callback still runs from the event
  // loop, after the caller has gone on, as a native "ready-to-show" event would.
  if (ready) {
    QTimer::singleShot(0, _window.data(), [ready = std::move(ready)]() { ready(); });
  }
  co_return;
}

bool QtWindowManager::isFullScreen() const { return window().windowState() & Qt::WindowFullScreen; }

void QtWindowManager::setFullScreen(bool on) {
  auto state = window().windowState();
  window().setWindowState(on ? (state | Qt::WindowFullScreen) : (state & ~Qt::WindowFullScreen));
}

bool QtWindowManager::isMaximized() const { return window().windowState() & Qt::WindowMaximized; }

void QtWindowManager::maximize() {
  window().setWindowState((window().windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void QtWindowManager::unmaximize() {
  window().setWindowState(window().windowState() & ~Qt::WindowMaximized);
}

bool QtWindowManager::isMinimized() const { return window().windowState() & Qt::WindowMinimized; }

void QtWindowManager::restore() {
  window().setWindowState(window().windowState() & ~Qt::WindowMinimized);
}

void QtWindowManager::setSize(const QSizeF &size) {
  // Qt sizes widgets in device-independent pixels, which are the logical pixels asked for.
  window().resize(qRound(size.width()), qRound(size.height()));
}

void QtWindowManager::center() {
  QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  if (area.isEmpty()) area = screen->geometry();
  const QSize size = window().size();
  const int left = area.left() + (area.width() - size.width()) / 2;
  const int top = area.top() + (area.height() - size.height()) / 2;
  window().setGeometry(QRect(QPoint(left, top), size));
}

void QtWindowManager::setMinimumSize(const QSizeF &size) {
  window().setMinimumSize(qRound(size.width()), qRound(size.height()));
}

void QtWindowManager::setBackgroundColor(const QColor &color) {
  QPalette palette = window().palette();
  palette.setColor(QPalette::Window, color);
  window().setPalette(palette);
  window().setAutoFillBackground(true);
}

void QtWindowManager::setTitle(const QString &title) { window().setWindowTitle(title); }

void QtWindowManager::show() { window().show(); }

void QtWindowManager::focus() {
  window().raise();
  window().activateWindow();
  window().setFocus(Qt::ActiveWindowFocusReason);
}
