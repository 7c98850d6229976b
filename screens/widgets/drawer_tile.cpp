/*
 * Paints one drawer entry on a PaintedButton: a rounded icon box, an elided label and a trailing
 * chevron, with a child Spinner standing in for the chevron while busy. setBusy shows the spinner
 * and stops the chevron being painted. The press and key handlers swallow input while busy, so the
 * base button never starts a press. resizeEvent keeps the spinner in the same 16-pixel slot the
 * chevron uses.
 */
#include "screens/widgets/drawer_tile.h"

#include "screens/widgets/account_icons.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/spinner.h"
#include "ui/app_fonts.h"
#include "ui/material_icons.h"
#include "ui/painting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

DrawerTile::DrawerTile(const Look &look, const QString &label, QWidget *parent)
    : PaintedButton(parent), _look(look), _spinner(new Spinner(16, 2, AppColors::accent(), this)) {
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(60);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _spinner->hide();
  setLabel(label);
}

void DrawerTile::setLabel(const QString &label) {
  _label = label;
  setAccessibleName(label);
  update();
}

void DrawerTile::setBusy(bool busy) {
  _busy = busy;
  _spinner->setVisible(busy);
  update();
}

void DrawerTile::resizeEvent(QResizeEvent *) {
  // Sixteen pixels in from the right edge and vertically centred: a height of 60 gives y = 22.
  _spinner->move(width() - 16 - 16, (height() - 16) / 2);
}

void DrawerTile::mousePressEvent(QMouseEvent *event) {
  if (_busy) return event->accept();
  PaintedButton::mousePressEvent(event);
}

void DrawerTile::keyPressEvent(QKeyEvent *event) {
  if (_busy) return event->accept();
  PaintedButton::keyPressEvent(event);
}

void DrawerTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown() || underMouse())
    p.fillRect(rect(), QColor(0x11, 0x18, 0x27, isDown() ? 0x14 : 0x08));
  const QRectF box(16, (height() - 36) / 2.0, 36, 36);
  painting::drawCard(p, box, 10, _look.boxColor);
  MaterialIcons::paint(p, box, _look.icon, _look.iconColor, 18);
  const qreal labelLeft = box.right() + 14;
  const qreal trailing = 16 + 16;
  p.setFont(AppFonts::sans(14, QFont::DemiBold));
  p.setPen(_look.labelColor);
  // Eight pixels are left before the chevron slot: a width of 260 gives 260 - 66 - 32 - 8 = 154.
  const QRectF labelRect(labelLeft, 0, width() - labelLeft - trailing - 8, height());
  p.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(_label, Qt::ElideRight, int(labelRect.width())));
  if (!_busy)
    MaterialIcons::paint(p, QRectF(width() - 16 - 16, 0, 16, height()),
                         AccountIcons::arrowForwardIos, AppColors::hint(), 12);
  paintFocusRing(p, QRectF(rect()).adjusted(8, 6, -8, -6), 10);
}
