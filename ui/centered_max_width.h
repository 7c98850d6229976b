#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

// Holds one content widget. On tablets (Responsive::isTablet) the content is centred
// horizontally, at most `maxWidth` wide and aligned to the top, inside `padding`; otherwise the
// content fills this widget unchanged.
class CenteredMaxWidth : public QWidget {
  Q_OBJECT
 public:
  CenteredMaxWidth(QWidget *content, int maxWidth, QMargins padding = {},
                   QWidget *parent = nullptr);

  QWidget *content() const { return _content; }
  int maxWidth() const { return _maxWidth; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

 private:
  QRect _contentRect(const QSize &size) const;
  void _place();

  QPointer<QWidget> _content;
  int _maxWidth;
  QMargins _padding;
};
