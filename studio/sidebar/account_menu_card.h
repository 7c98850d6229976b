#pragma once

#include <QRectF>
#include <QWidget>

class QPushButton;

// The account menu: a dark card of actions that opens above the account key. Its one action
// switches the Google account.
class AccountMenuCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb cardColor = 0xFF1B1B20;
  static constexpr QRgb textColor = 0xFFF4F4F1;
  static constexpr int minWidth = 260;
  static constexpr int maxWidth = 320;
  static constexpr int edge = 8;  // the card keeps this far from the shell's edges and the key

  explicit AccountMenuCard(QWidget *parent = nullptr);

  QPushButton *switchAccountRow() const { return _switch; }
  QSize sizeHint() const override;

  // Where the card goes in an `area` for an `anchor` (the account key's rectangle): above the
  // key, right-aligned with it, kept `edge` pixels inside the area; a card taller than the room
  // above the key is pushed down rather than cut.
  static QRectF place(const QSizeF &area, const QRectF &anchor, const QSizeF &card);

 signals:
  void switchAccountRequested();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QPushButton *_switch;
};
