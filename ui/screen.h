#pragma once

#include <QWidget>

class ScreenStack;

// One full-window screen on the screen stack.
class Screen : public QWidget {
  Q_OBJECT
 public:
  explicit Screen(QWidget *parent = nullptr);

  // The system back request (Alt+Left, the mouse back button, Escape) reached this screen while it
  // is on top. Answer true to let the stack close it; false refuses (the screen may act itself).
  virtual bool handleBackRequest() { return true; }
  // Whether Escape is the back request on this screen as it is now: yes on a native screen; a
  // screen that shows a page leaves Escape to the page (and its own rules).
  virtual bool escapeGoesBack() const { return true; }

  // Space kept free above the bottom edge for floating notices, e.g. the height of a bottom bar.
  virtual int noticeBottomInset() const { return 0; }

  // The stack this screen is on, or none before it was pushed and after it was removed.
  ScreenStack *stack() const;
};
