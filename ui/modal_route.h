#pragma once

#include "ui/modal_layer.h"

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <memory>

#include <qcoro/qcorotask.h>

class ModalResultRelay;

// A modal layer over the whole window: a barrier of a given colour and, on it, a dialog (centred),
// a sheet (along the bottom edge, top corners rounded by its content) or a drawer (along the right
// edge). `open` completes with the value the route was closed with; a route closed by the barrier,
// by the back request or by its window going away answers an invalid QVariant.
class ModalRoute : public ModalLayer {
  Q_OBJECT
 public:
  enum class Placement { dialog, sheet, drawer };

  struct Options {
    Placement placement = Placement::dialog;
    QColor barrierColor = QColor(0, 0, 0, 0x8A);
    bool barrierDismissible = true;
    int transitionMs = 150;
    // The least room kept between a dialog and the window's edges.
    int margin = 24;
  };

  // Opens `content` (the route takes it) over the window of `context`.
  static QCoro::Task<QVariant> open(QWidget *context, QWidget *content, Options options);
  // The topmost open route over `window`, if any.
  static ModalRoute *topmost(const QWidget *window);
  // The route that shows `widget`, if any (for content that closes itself).
  static ModalRoute *of(const QWidget *widget);

  ~ModalRoute() override;

  void close(const QVariant &result = {});
  bool isBarrierDismissible() const { return _options.barrierDismissible; }
  QWidget *content() const { return _content; }

  bool isDismissible() const override { return _options.barrierDismissible; }
  void dismiss() override { close(); }
  bool isClosing() const override { return _closing; }
  void withdraw() override { close(); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  ModalRoute(QWidget *window, QWidget *content, Options options);
  void _place();
  void _answer(const QVariant &result);

  QPointer<QWidget> _content;
  Options _options;
  std::shared_ptr<ModalResultRelay> _relay;
  bool _answered = false;
  bool _closing = false;
  qreal _opacity = 0;
};
