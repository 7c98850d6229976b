/*
 * Builds a yes/no dialog: ask opens it as a route dialog and awaits the route's close value, which
 * the two buttons set through _answer. The widget draws its own white rounded card over a
 * translucent background and sizes itself to a 380-pixel width with wrapped text.
 */
#include "screens/widgets/confirm_dialog.h"

#include "screens/widgets/account_icons.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/material_icons.h"
#include "ui/modal_route.h"
#include "ui/painting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class WarningTile : public QWidget {
 public:
  explicit WarningTile(QWidget *parent) : QWidget(parent) { setFixedSize(36, 36); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pale red tile with a red warning glyph, filling the fixed 36-pixel square.
    painting::drawCard(p, QRectF(rect()), 8, QColor(0xFE, 0xE2, 0xE2));
    MaterialIcons::paint(p, QRectF(rect()), AccountIcons::warningAmber, QColor(0xEF, 0x44, 0x44),
                         20);
  }
};

}  // namespace

QCoro::Task<bool> ConfirmDialog::ask(QWidget *context, Options options) {
  ModalRoute::Options route;
  route.placement = ModalRoute::Placement::dialog;
  route.barrierDismissible = options.barrierDismissible;
  const QVariant answer = co_await ModalRoute::open(context, new ConfirmDialog(options), route);
  // A close that carries no value gives an invalid QVariant and counts as no, as does any value
  // that is not true.
  co_return answer.isValid() && answer.toBool();
}

ConfirmDialog::ConfirmDialog(const Options &options, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("confirmDialog"));
  // Lets the corners outside the painted card stay see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(options.title);
  setAccessibleDescription(options.text);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 22, 24, 16);
  layout->setSpacing(14);

  auto *titleRow = new QHBoxLayout;
  titleRow->setSpacing(12);
  if (options.warningIcon) {
    auto *tile = new WarningTile(this);
    // Hidden from assistive tools; the title and text carry the meaning.
    a11y::hideDecoration(tile);
    titleRow->addWidget(tile);
  }
  auto *title = new QLabel(options.title, this);
  title->setObjectName(QStringLiteral("confirmTitle"));
  // Plain text, so titles and messages are never read as markup.
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  title->setFont(AppFonts::sans(18, QFont::DemiBold));
  title->setStyleSheet(QStringLiteral("color: #1F2937; background: transparent;"));
  // Stretch 1 gives the title the width left beside the tile, where it wraps.
  titleRow->addWidget(title, 1);
  layout->addLayout(titleRow);

  auto *text = new QLabel(options.text, this);
  text->setObjectName(QStringLiteral("confirmText"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setFont(AppFonts::sans(14));
  text->setStyleSheet(QStringLiteral("color: #6B7280; background: transparent;"));
  layout->addWidget(text);

  auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("confirmCancel"));
  cancel->setCursor(Qt::PointingHandCursor);
  cancel->setFont(AppFonts::sans(14, QFont::DemiBold));
  cancel->setStyleSheet(
      QStringLiteral("QPushButton { color: #6B7280; background: transparent; border: none;"
                     " padding: 8px 14px; border-radius: 8px; }"
                     " QPushButton:hover, QPushButton:focus { background: #F1F3F6; }"));
  auto *confirm = new QPushButton(options.confirmLabel, this);
  confirm->setObjectName(QStringLiteral("confirmYes"));
  confirm->setCursor(Qt::PointingHandCursor);
  confirm->setFont(AppFonts::sans(14, QFont::DemiBold));
  confirm->setStyleSheet(
      QStringLiteral("QPushButton { color: white; background: #EF4444; border: none;"
                     " padding: 8px 16px; border-radius: 8px; }"
                     " QPushButton:hover { background: #DC2626; }"
                     " QPushButton:focus { text-decoration: underline; }"));
  auto *actions = new QHBoxLayout;
  // The stretch pushes both buttons to the right edge.
  actions->addStretch(1);
  actions->addWidget(cancel);
  actions->addWidget(confirm);
  layout->addLayout(actions);
  // The safe answer has the focus, so an unthinking Enter never deletes anything.
  cancel->setAutoDefault(true);
  cancel->setFocus();
  connect(cancel, &QPushButton::clicked, this, [this] { _answer(false); });
  connect(confirm, &QPushButton::clicked, this, [this] { _answer(true); });
}

void ConfirmDialog::_answer(bool yes) {
  // The route's close value is what ask reads back; outside a route nothing happens.
  if (ModalRoute *route = ModalRoute::of(this)) route->close(yes);
}

QSize ConfirmDialog::sizeHint() const {
  const int w = 380;
  // heightForWidth gives the wrapped labels' height at 380 pixels; a non-positive result falls
  // back to the layout's plain hint.
  const int h = layout()->heightForWidth(w);
  return QSize(w, h > 0 ? h : layout()->sizeHint().height());
}

void ConfirmDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  painting::drawCard(p, QRectF(rect()), 16, Qt::white);
}
