/*
 * Creates the host's top-level widget from hostrules' default rect and title, with a black
 * auto-filled background and quit-on-close, and returns it unshown.
 */
#include "host/host_window.h"

#include "host/host_rules.h"

#include <QPalette>
#include <QWidget>

std::unique_ptr<QWidget> createHostWindow() {
  auto window = std::make_unique<QWidget>();
  const hostrules::WindowRect rect;
  window->setWindowTitle(QString::fromStdU16String(std::u16string(hostrules::windowTitle)));
  window->move(rect.x, rect.y);
  window->resize(rect.width, rect.height);
  window->setAttribute(Qt::WA_QuitOnClose, true);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, Qt::black);
  window->setPalette(palette);
  window->setAutoFillBackground(true);
  return window;
}
