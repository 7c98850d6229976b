#pragma once

#include <QLabel>

// A one-line label that cuts its text with an ellipsis at the end when it is wider than the label,
// instead of clipping it. The whole text stays its accessible name and its tooltip while it is
// cut, and text() answers the whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget *parent = nullptr);

  void setText(const QString &text);
  QString text() const { return _full; }
  // What the label shows: the whole text, or its start and an ellipsis.
  QString shownText() const { return QLabel::text(); }

  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void refresh();

  QString _full;
};
