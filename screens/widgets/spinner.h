/*
 * A fixed-size spinner whose diameter sets both its size and its size hint; _angle is written by
 * the animation and read when painting.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small circular progress spinner; it turns while visible.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  Spinner(int diameter, qreal strokeWidth, const QColor &color, QWidget *parent = nullptr);
  void setColor(const QColor &color);
  QSize sizeHint() const override { return QSize(_diameter, _diameter); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  int _diameter;
  qreal _stroke;
  QColor _color;
  qreal _angle = 0;
  QVariantAnimation *_turn;
};
