#pragma once

#include "ui/painted_button.h"

#include <QColor>

// A square button holding one icon: the header controls of the library and inbox (white card
// with a light border) and of the picture preview (dark translucent).
class SquareIconButton : public PaintedButton {
  Q_OBJECT
 public:
  enum class Style { light, dark };

  SquareIconButton(char16_t icon, const QString &name, Style style = Style::light,
                   QWidget *parent = nullptr);

  void setIcon(char16_t icon, const QString &name);
  char16_t glyph() const { return _icon; }

  // A 42-pixel face with room around it for the focus ring.
  QSize sizeHint() const override { return QSize(52, 52); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  char16_t _icon;
  Style _style;
};
