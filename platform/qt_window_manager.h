/*
 * Implements the window manager over a QWidget held through a QPointer, so every call goes through
 * window(), which throws std::logic_error once the widget is gone. The show path first leaves
 * full-screen, maximised and minimised states, then applies size, centring, minimum size, colour
 * and title.
 */
#pragma once

#include "platform/window_manager.h"

#include <QPointer>
#include <QWidget>

// The window manager over the host's top-level QWidget.
class QtWindowManager final : public WindowManager {
 public:
  explicit QtWindowManager(QWidget *window);

  QCoro::Task<> ensureInitialized() override;
  QCoro::Task<> waitUntilReadyToShow(const WindowOptions &options,
                                     std::function<QCoro::Task<>()> ready) override;

  bool isFullScreen() const override;
  void setFullScreen(bool on) override;
  bool isMaximized() const override;
  void maximize() override;
  void unmaximize() override;
  bool isMinimized() const override;
  void restore() override;
  void setSize(const QSizeF &size) override;
  void center() override;
  void setMinimumSize(const QSizeF &size) override;
  void setBackgroundColor(const QColor &color) override;
  void setTitle(const QString &title) override;
  void show() override;
  void focus() override;

 private:
  QWidget &window() const;

  // Becomes null when the widget is destroyed, which window() checks.
  QPointer<QWidget> _window;
};
