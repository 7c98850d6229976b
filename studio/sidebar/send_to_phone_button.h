#pragma once

#include "studio/sidebar/sidebar_button.h"

// "Send to phone" over the page's sidebar: a phone glyph and the label, centred.
class SendToPhoneButton : public SidebarButton {
  Q_OBJECT
 public:
  explicit SendToPhoneButton(double scale, QWidget *parent = nullptr);

  // The outline of a phone with its home dot, in an area of `size` at scale `s`.
  static void paintPhoneGlyph(QPainter &painter, const QRectF &area, double s);

 protected:
  void paintContent(QPainter &painter, const QRectF &area) override;
};
