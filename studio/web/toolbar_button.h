#pragma once

#include "ui/painted_button.h"

// A key of the side panel's toolbar: a short label in a white box that greys under the pointer,
// with a tooltip once the pointer rests.
class ToolbarButton : public PaintedButton {
  Q_OBJECT
 public:
  ToolbarButton(const QString &label, const QString &tooltip, QWidget *parent = nullptr);

  bool hovered() const { return underMouse(); }
  QString tooltipText() const { return _tooltip; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString _tooltip;
};
