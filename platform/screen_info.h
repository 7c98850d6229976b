#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

// One display as the desktop reports it. Rectangles are in logical pixels of the virtual desktop;
// the visible area leaves out panels and docks (the full area when the desktop reports none).
struct DisplayInfo {
  QString name;
  QRect geometry;
  QRect visibleArea;
  qreal devicePixelRatio = 1;
  qreal logicalDpi = 96;
  bool primary = false;
};

// Screen and display information. `changed` fires when a display comes, goes or changes.
class ScreenInfo : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual QList<DisplayInfo> displays() const = 0;
  // The display that contains `point`, or the primary display when none does.
  virtual DisplayInfo displayAt(QPoint point) const = 0;
  // The display under the mouse cursor (the primary display when none is).
  virtual DisplayInfo cursorDisplay() const = 0;

 signals:
  void changed();
};
