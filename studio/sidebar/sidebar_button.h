#pragma once

#include "ui/painted_button.h"

#include <QColor>
#include <QVariantAnimation>

// The common face of the controls drawn over the page's sidebar: a rounded key in the button
// colour that warms to the accent yellow while the pointer is over it, with a tooltip that shows
// once the pointer rests. Every size follows the page's scale `s`, so the controls keep their
// place against the page at any zoom. Subclasses paint the content (glyph, label); a press is the
// button's `clicked`.
class RestingTooltip;

class SidebarButton : public PaintedButton {
  Q_OBJECT
 public:
  static constexpr QRgb face = 0xFFF4F4F5;
  static constexpr QRgb accent = 0xFFFFDE59;
  static constexpr QRgb ink = 0xFF0B0B0D;
  static constexpr int hoverMs = 90;
  static constexpr int tooltipDelayMs = 500;

  SidebarButton(double scale, const QString &tooltip, QWidget *parent = nullptr);

  double scale() const { return _scale; }
  // The page's scale changed: sizes follow it.
  void setScale(double scale);
  bool hovered() const { return _hovered; }
  // The face's colour as painted now (between the button colour and the accent while animating).
  QColor faceColor() const { return _faceColor; }
  QString tooltipText() const;

 protected:
  virtual void paintContent(QPainter &painter, const QRectF &area) = 0;

  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void setHovered(bool hovered);

  double _scale;
  bool _hovered = false;
  QColor _faceColor;
  QVariantAnimation _fade;
  RestingTooltip *_tooltip;
};
