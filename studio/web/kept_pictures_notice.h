#pragma once

#include <QWidget>

class QLabel;
class ToolbarButton;

// The quiet notice at the bottom of the studio after its page started again: how many pictures
// of the page before were kept, with "Show" and "Save all", and a key to close it. It only
// announces what the user pressed.
class KeptPicturesNotice : public QWidget {
  Q_OBJECT
 public:
  explicit KeptPicturesNotice(QWidget *parent = nullptr);

  // "N pictures from before the reload were kept".
  static QString textFor(int count);
  void setCount(int count);
  QString text() const;

  QSize sizeHint() const override;

 signals:
  void showRequested();
  void saveAllRequested();
  void closeRequested();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QLabel *_text;
};
