#pragma once

#include <QLayout>
#include <QList>

// Lays items left to right in rows that wrap at the available width, in the order they were
// added; the height follows the width, so a scroll area grows as rows are added.
class TileFlowLayout : public QLayout {
 public:
  explicit TileFlowLayout(QWidget *parent = nullptr);
  ~TileFlowLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override { return int(_items.size()); }
  QLayoutItem *itemAt(int index) const override { return _items.value(index); }
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _place(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect &rect) override;
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;

 private:
  int _place(const QRect &rect, bool apply) const;

  QList<QLayoutItem *> _items;
};
