#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

// Renders a widget as a window of a given size, for people to look at (and tests to inspect).
class WidgetSnapshot {
 public:
  // Resizes `widget` (a top-level widget) to `windowSize`, lets pending layout and paint events
  // run, and grabs it.
  static QImage render(QWidget *widget, const QSize &windowSize);
  // The same, written as PNG to `path`. False when the file could not be written.
  static bool saveAs(QWidget *widget, const QSize &windowSize, const QString &path);
};
