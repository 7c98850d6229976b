/*
 * Builds the session-expired card: a painted shield tile and title row, the wrapped message, and a
 * right-aligned OK button. The widget has a translucent background and paints its own white
 * rounded card, so whatever hosts it shows around the corners. OK closes the enclosing ModalRoute
 * with true when the dialog sits in one.
 */
#include "screens/session_expired_dialog.h"

#include "screens/widgets/app_colors.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/material_icons.h"
#include "ui/modal_route.h"
#include "ui/painting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The shield's red and its light red tile.
const QColor kRed(0xDC, 0x26, 0x26);
const QColor kLightRed(0xFE, 0xE2, 0xE2);

class ShieldTile : public QWidget {
 public:
  // Fixed at 36 by 36; paintEvent fills it with the 8-radius tile and a 20-point shield glyph.
  explicit ShieldTile(QWidget *parent) : QWidget(parent) { setFixedSize(36, 36); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    painting::drawCard(p, QRectF(rect()), 8, kLightRed);
    MaterialIcons::paint(p, QRectF(rect()), MaterialIcons::shield, kRed, 20);
  }
};

}  // namespace

QString SessionExpiredDialog::defaultMessage() {
  return QStringLiteral("Your session has expired. You may have logged in from another device.");
}

SessionExpiredDialog::SessionExpiredDialog(const QString &message, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("sessionExpiredDialog"));
  setAttribute(Qt::WA_TranslucentBackground);
  // A reader meets the dialog by its title and hears why the person was signed out.
  setAccessibleName(QStringLiteral("Session Expired"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 22, 24, 16);
  layout->setSpacing(14);

  auto *titleRow = new QHBoxLayout;
  titleRow->setSpacing(12);
  auto *shield = new ShieldTile(this);
  // The shield is hidden from screen readers; the accessible name and description already say what
  // it stands for.
  a11y::hideDecoration(shield);
  titleRow->addWidget(shield);
  auto *title = new QLabel(QStringLiteral("Session Expired"), this);
  title->setObjectName(QStringLiteral("sessionExpiredTitle"));
  title->setFont(AppFonts::sans(18, QFont::ExtraBold));
  title->setStyleSheet(QStringLiteral("color: #111827; background: transparent;"));
  titleRow->addWidget(title, 1);
  layout->addLayout(titleRow);

  // An empty message falls back to defaultMessage. Plain-text format keeps any markup in a service
  // message from being rendered as rich text.
  _message = new QLabel(message.isEmpty() ? defaultMessage() : message, this);
  _message->setObjectName(QStringLiteral("sessionExpiredMessage"));
  _message->setWordWrap(true);
  _message->setTextFormat(Qt::PlainText);
  _message->setFont(AppFonts::sans(14, QFont::Medium));
  _message->setStyleSheet(QStringLiteral("color: #6B7280; background: transparent;"));
  layout->addWidget(_message);
  // The description is read from the label after the fallback, so a screen reader hears exactly
  // the text that is shown.
  setAccessibleDescription(_message->text());

  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("sessionExpiredOk"));
  ok->setCursor(Qt::PointingHandCursor);
  ok->setFont(AppFonts::sans(15, QFont::ExtraBold));
  ok->setFlat(true);
  // Enter answers the dialog as well as Space; the underline shows the focus.
  ok->setAutoDefault(true);
  ok->setStyleSheet(
      QStringLiteral("QPushButton { color: #B45309; background: transparent; border: none;"
                     " padding: 8px 16px; } QPushButton:hover { background: #FFF7E0;"
                     " border-radius: 10px; } QPushButton:focus { text-decoration: underline; }"));
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  actions->addWidget(ok);
  layout->addLayout(actions);
  connect(ok, &QPushButton::clicked, this, [this] {
    // ModalRoute::of looks up the route that holds this dialog; outside any route the click has no
    // effect.
    if (ModalRoute *route = ModalRoute::of(this)) route->close(true);
  });
}

QString SessionExpiredDialog::message() const { return _message->text(); }

QSize SessionExpiredDialog::sizeHint() const {
  // The width is fixed at 380 and the height follows from it: the layout's height for that width
  // when it reports one, since wrapped message lines depend on width, and otherwise its plain
  // size-hint height.
  const int w = 380;
  return QSize(w, layout()->heightForWidth(w) > 0 ? layout()->heightForWidth(w)
                                                  : layout()->sizeHint().height());
}

void SessionExpiredDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The card fills the whole rectangle with radius 20; with the translucent background set in the
  // constructor, the corners outside it stay clear.
  painting::drawCard(p, QRectF(rect()), 20, Qt::white);
}
