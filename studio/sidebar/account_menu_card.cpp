/*
 * Builds the account menu card. Its single flat row button re-emits its click as
 * switchAccountRequested. The card has a drop shadow and a rounded dark background painted by
 * hand. sizeHint bounds the row's width, and the static place picks the card's rectangle above the
 * account key.
 */
#include "studio/sidebar/account_menu_card.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The corner radius of the painted card. It matches the 10-pixel top corners in the row's style
// sheet, so the row's hover fill follows the card's shape.
constexpr double radius = 10;
}

AccountMenuCard::AccountMenuCard(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("account-menu"));
  setAccessibleName(QStringLiteral("Account menu"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);  // the rows, then a 4-pixel spacer
  layout->setSpacing(0);

  _switch = new QPushButton(QStringLiteral("Switch Google account"), this);
  _switch->setObjectName(QStringLiteral("switch-google-account"));
  _switch->setCursor(Qt::PointingHandCursor);
  QFont font = _switch->font();
  font.setPixelSize(14);
  _switch->setFont(font);
  _switch->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                     " padding: 12px 16px; text-align: left; border-top-left-radius: 10px;"
                     " border-top-right-radius: 10px; }"
                     "QPushButton:hover, QPushButton:focus { background: rgba(255,255,255,0.06);"
                     " outline: none; }"
                     "QPushButton:pressed { background: rgba(255,255,255,0.16); }")
          .arg(QColor::fromRgba(textColor).name()));
  connect(_switch, &QPushButton::clicked, this, &AccountMenuCard::switchAccountRequested);
  layout->addWidget(_switch);

  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 120));
  shadow->setBlurRadius(24);  // elevation 12
  shadow->setOffset(0, 6);
  setGraphicsEffect(shadow);
}

QSize AccountMenuCard::sizeHint() const {
  const QSize rows = layout()->sizeHint();
  // The width is clamped to 260 through 320 whatever the row asks; the height is what the rows
  // need.
  return {std::clamp(rows.width(), minWidth, maxWidth), rows.height()};
}

QRectF AccountMenuCard::place(const QSizeF &area, const QRectF &anchor, const QSizeF &card) {
  // The card shrinks to fit the area less one edge on each side, never below zero. Example: area
  // 600 by 400, anchor with right 200 and top 350, card 280 by 48. x is 200 − 280 = −80, clamped
  // up to 8; y is 350 − 48 − 8 = 294, which lies within 8 to 344.
  const double cw = std::min(card.width(), std::max(0.0, area.width() - 2 * edge));
  const double ch = std::min(card.height(), std::max(0.0, area.height() - 2 * edge));
  const double x = std::clamp(anchor.right() - cw, double(edge),
                              std::max(double(edge), area.width() - cw - edge));
  const double y = std::clamp(anchor.top() - ch - edge, double(edge),
                              std::max(double(edge), area.height() - ch - edge));
  return {x, y, cw, ch};
}

void AccountMenuCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(cardColor));
  p.drawRoundedRect(QRectF(rect()), radius, radius);
}
