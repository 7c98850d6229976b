#pragma once

#include <QColor>
#include <QWidget>

// One icon-font glyph in a fixed box with room around it: a decoration, hidden from screen
// readers (the text beside it says what it stands for).
class GlyphView : public QWidget {
 public:
  GlyphView(char16_t icon, const QColor &color, int size, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  char16_t _icon;
  QColor _color;
  int _size;
};
