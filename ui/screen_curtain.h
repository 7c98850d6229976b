#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>

class Screen;

// Stands in for a screen while it comes or goes: its face is drawn once and then only moved and
// faded each frame, so a frame of the transition costs one picture instead of painting the whole
// screen again. The screen itself waits outside the stack's area, where nothing paints it.
//
// A screen shown for the first time can take longer than a frame to paint (fonts, shadows, text
// laid out for the first time), so its face can be drawn in bands over several turns: each call
// of `drawFace` draws as many rows as the time given allows, judged by what the rows before it
// cost. A screen that paints quickly is drawn whole in one call.
class ScreenCurtain : public QWidget {
 public:
  ScreenCurtain(Screen *screen, QWidget *stack);

  // Draws the next rows of the face for about `budget`; true once the face is whole (or the
  // screen is gone). The first call always draws something.
  bool drawFace(std::chrono::milliseconds budget);
  // Draws what is left of the face in this call.
  void drawWholeFace();
  bool faceDrawn() const;
  // The face as drawn so far.
  const QPixmap &face() const { return _face; }

  // Shows the face at `opacity`, `dy` pixels below its place.
  void place(qreal opacity, int dy);

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  void _drawBand(int rows);

  QPointer<Screen> _screen;
  QPixmap _face;
  int _rowsDrawn = 0;
  qint64 _nsSpent = 0;
  qreal _opacity = 0;
  int _dy = 0;
};
