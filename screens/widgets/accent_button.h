#pragma once

#include <QAbstractButton>

class QVariantAnimation;
class Spinner;

// The account screens' main button: amber with an amber glow and a dark label followed by an
// arrow. While busy a small spinner takes the label's place and presses do nothing; an inactive
// button is light grey with a grey label (the change between the two fades over 250 ms).
class AccentButton : public QAbstractButton {
  Q_OBJECT
 public:
  AccentButton(const QString &label, int height, qreal radius, QWidget *parent = nullptr);

  void setBusy(bool busy);
  bool isBusy() const { return _busy; }
  // Inactive buttons look grey and ignore presses.
  void setActive(bool active);
  bool isActive() const { return _active; }
  // True when a press would act now (active, not busy, enabled).
  bool acceptsPress() const { return _active && !_busy && isEnabled(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // Room above and below the button face kept for the glow. None at the sides: the face lines
  // up with the fields above it, and the glow's thin side falloff is not missed.
  static constexpr int glowMargin = 14;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool hitButton(const QPoint &pos) const override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  QRectF _face() const;

  int _height;
  qreal _radius;
  bool _busy = false;
  bool _active = true;
  qreal _activeness = 1;  // 0 grey .. 1 amber, animated
  QVariantAnimation *_fade;
  Spinner *_spinner;
};
