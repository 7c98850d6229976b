#pragma once

#include "studio/sidebar/sidebar_button.h"

// The account key beside "Send to phone" (standalone studio only): a person glyph that opens the
// account menu.
class AccountButton : public SidebarButton {
  Q_OBJECT
 public:
  explicit AccountButton(double scale, QWidget *parent = nullptr);

  // A head and shoulders, in `area` at scale `s`.
  static void paintPersonGlyph(QPainter &painter, const QRectF &area, double s);

 protected:
  void paintContent(QPainter &painter, const QRectF &area) override;
};
