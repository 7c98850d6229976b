/*
 * Turns an open 270° arc. A looping animation owned by the widget moves _angle from 0 to 360 once
 * a second and schedules a repaint at each step. showEvent starts it and hideEvent stops it, so it
 * runs only while visible.
 */
#include "screens/widgets/spinner.h"

#include <QPainter>
#include <QVariantAnimation>

Spinner::Spinner(int diameter, qreal strokeWidth, const QColor &color, QWidget *parent)
    : QWidget(parent),
      _diameter(diameter),
      _stroke(strokeWidth),
      _color(color),
      _turn(new QVariantAnimation(this)) {
  setFixedSize(diameter, diameter);
  _turn->setStartValue(0.0);
  _turn->setEndValue(360.0);
  _turn->setDuration(1000);
  _turn->setLoopCount(-1);
  connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _angle = v.toReal();
    update();
  });
}

void Spinner::setColor(const QColor &color) {
  _color = color;
  update();
}

void Spinner::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half the stroke plus half a pixel keeps the round-capped pen inside the widget; a 3-pixel
  // stroke gives an inset of 2.
  const qreal inset = _stroke / 2 + 0.5;
  p.setPen(QPen(_color, _stroke, Qt::SolidLine, Qt::RoundCap));
  // Qt angles are in sixteenths of a degree and run counter-clockwise, so a growing negated start
  // turns the arc clockwise.
  p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), int(-_angle * 16), 270 * 16);
}

void Spinner::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  _turn->start();
}

void Spinner::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  _turn->stop();
}
