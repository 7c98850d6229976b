#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

// Options applied, in the listed order, while the window waits to be shown.
struct WindowOptions {
  QSizeF size;          // logical pixels
  bool center = false;  // centre on the display under the cursor
  QSizeF minimumSize;   // logical pixels
  QColor backgroundColor;
  QString title;
};

// The top-level window as the module sees it. Sizes are logical pixels; the implementation converts
// them with the window's device pixel ratio where the platform needs physical ones.
class WindowManager {
 public:
  virtual ~WindowManager() = default;

  virtual QCoro::Task<> ensureInitialized() = 0;
  // Applies the options (after bringing the window back to a normal state) and then calls `ready`
  // once the window can be shown.
  virtual QCoro::Task<> waitUntilReadyToShow(const WindowOptions &options,
                                             std::function<QCoro::Task<>()> ready) = 0;

  virtual bool isFullScreen() const = 0;
  virtual void setFullScreen(bool on) = 0;
  virtual bool isMaximized() const = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual bool isMinimized() const = 0;
  virtual void restore() = 0;
  virtual void setSize(const QSizeF &size) = 0;
  virtual void center() = 0;
  virtual void setMinimumSize(const QSizeF &size) = 0;
  virtual void setBackgroundColor(const QColor &color) = 0;
  virtual void setTitle(const QString &title) = 0;
  virtual void show() = 0;
  virtual void focus() = 0;
};
