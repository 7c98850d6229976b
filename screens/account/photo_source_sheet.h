#pragma once

#include <QWidget>

// The profile photo's bottom sheet: "Take photo", "Choose from gallery" and, when there is a photo
// to remove, "Remove current photo". Its route answers "camera", "gallery" or "remove".
class PhotoSourceSheet : public QWidget {
  Q_OBJECT
 public:
  explicit PhotoSourceSheet(bool canRemove, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void _answer(const QString &choice);
};
