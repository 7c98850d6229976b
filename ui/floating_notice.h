#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QTimer;
class QVariantAnimation;

// A floating notice near the bottom of the window: rounded, coloured, with an optional icon,
// shown for a while above the top screen's bottom bar. One at a time per window: a new notice
// takes the place of the one showing.
class FloatingNotice : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QColor background = QColor(0x11, 0x18, 0x27);
    QColor foreground = Qt::white;
    std::optional<char16_t> icon;
    int durationMs = 4000;
    qreal radius = 10;
  };

  static FloatingNotice *show(QWidget *context, const QString &text, const Options &options);
  static FloatingNotice *show(QWidget *context, const QString &text) {
    return show(context, text, Options{});
  }
  // The notice showing over the window of `context`, if any.
  static FloatingNotice *current(const QWidget *context);

  QString text() const { return _text; }
  QColor background() const { return _options.background; }
  const Options &options() const { return _options; }

  // Starts the fade-out now.
  void dismiss();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  FloatingNotice(QWidget *window, const QString &text, const Options &options);
  void _place();
  QSize _contentSize(int maxWidth) const;

  QString _text;
  Options _options;
  qreal _opacity = 0;
  bool _leaving = false;
  QPointer<QVariantAnimation> _fade;
};
