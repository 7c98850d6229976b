#pragma once

#include "ui/painted_button.h"

#include <QColor>

class Spinner;

// One entry of the account drawer: an icon in a small rounded box, a label taking the free width
// and a trailing forward chevron (or, while busy, a small amber progress ring, and no reaction).
class DrawerTile : public PaintedButton {
  Q_OBJECT
 public:
  struct Look {
    char16_t icon;
    QColor iconColor;
    QColor labelColor = QColor(0x11, 0x18, 0x27);
    QColor boxColor = QColor(0xF1, 0xF3, 0xF6);
  };

  DrawerTile(const Look &look, const QString &label, QWidget *parent = nullptr);

  QString label() const { return _label; }
  void setLabel(const QString &label);
  void setBusy(bool busy);
  bool isBusy() const { return _busy; }

  QSize sizeHint() const override { return QSize(260, 60); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  Look _look;
  QString _label;
  bool _busy = false;
  Spinner *_spinner;
};
