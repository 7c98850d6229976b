#pragma once

#include "ui/painted_button.h"

#include <QColor>

#include <optional>

class Spinner;

// A full-width flat button of the account forms: a filled or outlined rounded face with a label
// (and optionally an icon before it). While busy a progress ring replaces the content and presses
// do nothing; a button that does not react is drawn in its inactive fill.
class FlatActionButton : public PaintedButton {
  Q_OBJECT
 public:
  struct Look {
    QColor fill;
    QColor inactiveFill;
    QColor content;
    QColor border = Qt::transparent;
    qreal borderWidth = 0;
    qreal radius = 12;
    int height = 52;
    int fontSize = 16;
    QFont::Weight weight = QFont::DemiBold;
    std::optional<char16_t> icon;
    int ringSize = 24;
  };

  FlatActionButton(const Look &look, const QString &label, QWidget *parent = nullptr);

  void setBusy(bool busy);
  bool isBusy() const { return _busy; }
  // A button that does not react (busy, or held by its screen) ignores presses.
  void setReacting(bool reacting);
  bool reacts() const { return _reacting && !_busy; }

  QSize sizeHint() const override { return QSize(200, _look.height); }
  QSize minimumSizeHint() const override { return QSize(80, _look.height); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  Look _look;
  bool _busy = false;
  bool _reacting = true;
  Spinner *_spinner;
};
