/*
 * A stack screen finds its stack as its parent widget, else null.
 */
#include "ui/screen.h"

#include "ui/screen_stack.h"

Screen::Screen(QWidget *parent) : QWidget(parent) { setAutoFillBackground(false); }

ScreenStack *Screen::stack() const { return qobject_cast<ScreenStack *>(parentWidget()); }
