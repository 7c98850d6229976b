/*
 * Grabs a widget's window at a chosen size, showing a hidden one off-screen, optionally saved as
 * PNG.
 */
#include "ui/widget_snapshot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

QImage WidgetSnapshot::render(QWidget *widget, const QSize &windowSize) {
  QWidget *window = widget->window();
  window->resize(windowSize);
  if (!window->isVisible()) {
    // WA_DontShowOnScreen lets a hidden window lay out and paint without appearing.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
  }
  // Two rounds: the first lays out, the second paints what the layout changed.
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  return window->grab().toImage();
}

bool WidgetSnapshot::saveAs(QWidget *widget, const QSize &windowSize, const QString &path) {
  // Creates the folder first so saving into a new path can succeed.
  QDir().mkpath(QFileInfo(path).absolutePath());
  return render(widget, windowSize).save(path, "PNG");
}
