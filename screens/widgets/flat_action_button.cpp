/*
 * Paints a flat rounded button whose colours, size, radius, font and optional icon come from a
 * Look, with a child Spinner centred on it. Busy swaps the content for the spinner, and the owning
 * screen can turn reacting off; reacts() is true only when reacting and not busy. Both setters
 * refresh the cursor and repaint. While the button does not react, it paints inactiveFill and
 * swallows mouse presses and activation keys.
 */
#include "screens/widgets/flat_action_button.h"

#include "screens/widgets/spinner.h"
#include "ui/app_fonts.h"
#include "ui/material_icons.h"
#include "ui/painting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

FlatActionButton::FlatActionButton(const Look &look, const QString &label, QWidget *parent)
    : PaintedButton(parent),
      _look(look),
      _spinner(new Spinner(look.ringSize, 2.5, look.content, this)) {
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(look.height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _spinner->hide();
}

void FlatActionButton::setBusy(bool busy) {
  _busy = busy;
  _spinner->setVisible(busy);
  setCursor(reacts() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void FlatActionButton::setReacting(bool reacting) {
  _reacting = reacting;
  setCursor(reacts() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void FlatActionButton::resizeEvent(QResizeEvent *) {
  _spinner->move((width() - _look.ringSize) / 2, (height() - _look.ringSize) / 2);
}

void FlatActionButton::mousePressEvent(QMouseEvent *event) {
  if (!reacts()) return event->accept();
  PaintedButton::mousePressEvent(event);
}

void FlatActionButton::keyPressEvent(QKeyEvent *event) {
  // Only Space, Return and Enter are swallowed; other keys still reach the base class.
  if (!reacts() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                    event->key() == Qt::Key_Enter))
    return event->accept();
  PaintedButton::keyPressEvent(event);
}

void FlatActionButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Insetting by half the border width keeps the centred stroke inside the widget: a 2-pixel
  // border insets by 1.
  const qreal inset = _look.borderWidth / 2;
  const QRectF face = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  painting::drawCard(p, face, _look.radius, reacts() ? _look.fill : _look.inactiveFill,
                     _look.border, _look.borderWidth);
  if (!_busy) {
    const QFont font = AppFonts::sans(_look.fontSize, _look.weight);
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(text());
    const qreal iconWidth = _look.icon ? 22 + 10 : 0;
    // Icon and text are centred as one group: a width of 300, text of 100 and an icon give x =
    // (300 - 100 - 32) / 2 = 84, so the text starts at 116.
    qreal x = (width() - textWidth - iconWidth) / 2;
    if (_look.icon) {
      MaterialIcons::paint(p, QRectF(x, 0, 22, height()), *_look.icon, _look.content, 22);
      x += iconWidth;
    }
    p.setFont(font);
    p.setPen(_look.content);
    p.drawText(QRectF(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
  // Inside the face: the button is as wide as its column, with no room around it.
  paintFocusRing(p, face.adjusted(6, 6, -6, -6), std::max<qreal>(0, _look.radius - 6));
}
