/*
 * Builds the delete-account screen and runs the deletion flow behind it. The constructor lays out
 * a top bar, a scrolling body and the bottom nav, then fades the body in. The body holds the
 * danger card, the confirmation field, a hidden field error, a hidden service-error box, and the
 * delete and cancel buttons. _handleDeleteAccount checks the typed word with confirmationError,
 * asks a final dialog that cannot be dismissed, then calls ApiService::deleteAccount. _setDeleting
 * and _setError keep the buttons, the error box and errorMessage in step. On success it shows a
 * notice and emits accountDeleted; the screen never pops itself after a deletion.
 */
#include "screens/account/delete_account_screen.h"

#include "screens/widgets/account_icons.h"
#include "screens/widgets/account_text.h"
#include "screens/widgets/app_bottom_nav.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/confirm_dialog.h"
#include "screens/widgets/flat_action_button.h"
#include "services/api_service.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/centered_max_width.h"
#include "ui/floating_notice.h"
#include "ui/material_icons.h"
#include "ui/painting.h"
#include "ui/screen_stack.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Account texts here wrap onto more lines.
QLabel *textLabel(const QString &text, const QFont &font, const QString &color, QWidget *parent) {
  // Word wrap is turned on so a long warning line breaks inside the card's width.
  QLabel *label = accountui::plainLabel(text, font, color, parent);
  label->setWordWrap(true);
  return label;
}

// kDangerRed colours the card's glyphs; kRed colours the error icon and fills the delete button.
const QColor kDangerRed(0xDC, 0x26, 0x26);
const QColor kRed(0xEF, 0x44, 0x44);

// A glyph, optionally on a rounded tile.
class IconBox : public QWidget {
 public:
  // The widget is the glyph size plus padding on each side: size 24 with padding 10 gives a fixed
  // 44 x 44 box.
  IconBox(char16_t icon, const QColor &color, int size, int padding, const QColor &tile,
          qreal radius, QWidget *parent)
      : QWidget(parent), _icon(icon), _color(color), _size(size), _tile(tile), _radius(radius) {
    setFixedSize(size + 2 * padding, size + 2 * padding);
    a11y::hideDecoration(this);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A fully transparent tile colour skips the rounded background, leaving only the glyph.
    if (_tile.alpha() > 0) painting::drawCard(p, QRectF(rect()), _radius, _tile);
    MaterialIcons::paint(p, QRectF(rect()), _icon, _color, _size);
  }

 private:
  char16_t _icon;
  QColor _color;
  int _size;
  QColor _tile;
  qreal _radius;
};

// A rounded fill with an optional border, drawn as a 1-pixel stroke only when the border colour
// has any alpha.
class Card : public QWidget {
 public:
  Card(const QColor &fill, const QColor &border, qreal radius, QWidget *parent)
      : QWidget(parent), _fill(fill), _border(border), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel border stroke inside the widget.
    painting::drawCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _fill, _border,
                       _border.alpha() ? 1 : 0);
  }

 private:
  QColor _fill;
  QColor _border;
  qreal _radius;
};

// The 48-pixel left padding leaves room for the 22-pixel field icon placed at x = 14. An error
// swaps the grey border for red; the focus border is red either way.
QString fieldStyle(bool error) {
  return QStringLiteral(
             "QLineEdit { background: white; color: #1F2937; border: %1;"
             " border-radius: 12px; padding: 14px 14px 14px 48px; }"
             " QLineEdit:focus { border: 2px solid #EF4444; }")
      .arg(error ? QStringLiteral("1px solid #EF4444") : QStringLiteral("1px solid #E5E7EB"));
}

}  // namespace

DeleteAccountScreen::DeleteAccountScreen(QWidget *parent) : Screen(parent) {
  setObjectName(QStringLiteral("deleteAccountScreen"));
  accountui::fillBackground(this, QColor(0xF8, 0xF9, 0xFB));

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Top bar: the back box on the left, the title centred.
  auto *bar = new QWidget(this);
  bar->setFixedHeight(60);
  auto *barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(14, 8, 14, 8);
  auto *back =
      new FlatActionButton({Qt::white, Qt::white, QColor(0x1F, 0x29, 0x37), Qt::transparent, 0, 10,
                            34, 18, QFont::Normal, AccountIcons::arrowBack, 18},
                           QString(), bar);
  back->setObjectName(QStringLiteral("deleteBack"));
  back->setAccessibleName(QStringLiteral("Back"));
  back->setFixedWidth(34);
  // Pops only while this screen is on top and something lies beneath it, so a click that arrives
  // after the screen has left the top, or on a lone screen, does nothing.
  connect(back, &QAbstractButton::clicked, this, [this] {
    if (ScreenStack *s = stack(); s && s->top() == this && s->depth() > 1) s->pop();
  });
  barLayout->addWidget(back);
  auto *title = new QLabel(QStringLiteral("Delete Account"), bar);
  title->setAlignment(Qt::AlignCenter);
  title->setFont(AppFonts::sans(18, QFont::DemiBold));
  title->setStyleSheet(QStringLiteral("color: #1F2937; background: transparent;"));
  barLayout->addWidget(title, 1);
  // A 34-pixel gap matching the back button's width keeps the title centred in the bar.
  barLayout->addSpacing(34);
  outer->addWidget(bar);

  auto *body = new QWidget;
  body->setObjectName(QStringLiteral("deleteBody"));
  auto *layout = new QVBoxLayout(body);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(0);

  auto *card = new Card(QColor(0xFE, 0xF2, 0xF2), QColor(0xFE, 0xCA, 0xCA), 16, body);
  card->setObjectName(QStringLiteral("dangerCard"));
  auto *cardLayout = new QVBoxLayout(card);
  cardLayout->setContentsMargins(20, 20, 20, 20);
  cardLayout->setSpacing(0);
  auto *headingRow = new QHBoxLayout;
  headingRow->setSpacing(14);
  headingRow->addWidget(new IconBox(AccountIcons::warningAmber, kDangerRed, 24, 10,
                                    QColor(0xFE, 0xE2, 0xE2), 12, card));
  headingRow->addWidget(textLabel(QStringLiteral("Danger Zone"), AppFonts::sans(18, QFont::Bold),
                                  QStringLiteral("#DC2626"), card),
                        1);
  cardLayout->addLayout(headingRow);
  cardLayout->addSpacing(16);
  cardLayout->addWidget(
      textLabel(QStringLiteral("You are about to permanently delete your account. This action:"),
                AppFonts::sans(14, QFont::Medium), QStringLiteral("#991B1B"), card));
  cardLayout->addSpacing(12);
  // Each consequence gets its own row of cancel glyph and wrapped text.
  for (const char *item :
       {"Cannot be undone", "Will delete all your generated images",
        "Will cancel your active subscription", "Will remove all your account data"}) {
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The glyph is top-aligned so it stays beside the first line when the text wraps.
    row->addWidget(new IconBox(AccountIcons::cancel, kDangerRed, 18, 0, Qt::transparent, 0, card),
                   0, Qt::AlignTop);
    row->addWidget(textLabel(QString::fromUtf8(item), AppFonts::sans(13, QFont::Medium),
                             QStringLiteral("#991B1B"), card),
                   1);
    cardLayout->addLayout(row);
    cardLayout->addSpacing(8);
  }
  layout->addWidget(card);
  layout->addSpacing(28);

  layout->addWidget(textLabel(QStringLiteral("Type \"DELETE\" to Confirm"),
                              AppFonts::sans(14, QFont::DemiBold), QStringLiteral("#374151"),
                              body));
  layout->addSpacing(8);
  _confirmation = new QLineEdit(body);
  _confirmation->setObjectName(QStringLiteral("deleteConfirmation"));
  _confirmation->setPlaceholderText(QStringLiteral("DELETE"));
  _confirmation->setAccessibleName(QStringLiteral("Type DELETE to confirm"));
  _confirmation->setFont(AppFonts::sans(15, QFont::Medium, 2));
  _confirmation->setStyleSheet(fieldStyle(false));
  // Longer input is refused by the field itself, well past the six letters needed.
  _confirmation->setMaxLength(64);
  QPalette fieldPal = _confirmation->palette();
  fieldPal.setColor(QPalette::PlaceholderText, AppColors::hint());
  _confirmation->setPalette(fieldPal);
  auto *fieldIcon = new IconBox(AccountIcons::textFields, AppColors::secondaryText(), 22, 0,
                                Qt::transparent, 0, _confirmation);
  // The icon is a child of the line edit, sitting in its left padding. Its height is set to the
  // field's height so the glyph sits level with the text.
  fieldIcon->move(14, 0);
  fieldIcon->setFixedHeight(_confirmation->sizeHint().height());
  // Re-checks only while an error is showing. The field does not complain before the first submit,
  // but the error clears as soon as the text becomes valid.
  connect(_confirmation, &QLineEdit::textChanged, this, [this] {
    if (!_fieldError->isHidden()) _showFieldError(confirmationError(_confirmation->text()));
  });
  // Enter starts the same flow as the delete button; the returned task is not awaited.
  connect(_confirmation, &QLineEdit::returnPressed, this, [this] { _handleDeleteAccount(); });
  layout->addWidget(_confirmation);
  _fieldError =
      textLabel(QString(), AppFonts::sans(12, QFont::Medium), QStringLiteral("#EF4444"), body);
  _fieldError->setObjectName(QStringLiteral("deleteFieldError"));
  _fieldError->setContentsMargins(4, 6, 0, 0);
  _fieldError->hide();
  a11y::markLive(_fieldError);
  layout->addWidget(_fieldError);
  layout->addSpacing(16);

  // Shows failures reported by the service, kept apart from the field's own validation message.
  _errorBox = new Card(QColor(0xFE, 0xE2, 0xE2), Qt::transparent, 10, body);
  _errorBox->setObjectName(QStringLiteral("deleteErrorBox"));
  auto *errorRow = new QHBoxLayout(_errorBox);
  errorRow->setContentsMargins(12, 12, 12, 12);
  errorRow->setSpacing(10);
  errorRow->addWidget(
      new IconBox(MaterialIcons::errorOutline, kRed, 20, 0, Qt::transparent, 0, _errorBox), 0,
      Qt::AlignTop);
  _errorText =
      textLabel(QString(), AppFonts::sans(13, QFont::Medium), QStringLiteral("#B91C1C"), _errorBox);
  _errorText->setObjectName(QStringLiteral("deleteErrorText"));
  a11y::markLive(_errorText);
  errorRow->addWidget(_errorText, 1);
  _errorBox->hide();
  layout->addWidget(_errorBox);
  layout->addSpacing(28);

  FlatActionButton::Look danger;
  danger.fill = kRed;
  danger.inactiveFill = QColor(0xFC, 0xA5, 0xA5);
  danger.content = Qt::white;
  danger.icon = AccountIcons::deleteForever;
  _deleteButton = new FlatActionButton(danger, QStringLiteral("Delete My Account"), body);
  _deleteButton->setObjectName(QStringLiteral("deleteButton"));
  connect(_deleteButton, &QAbstractButton::clicked, this, [this] { _handleDeleteAccount(); });
  layout->addWidget(_deleteButton);
  layout->addSpacing(16);
  FlatActionButton::Look outline;
  outline.fill = Qt::transparent;
  outline.inactiveFill = Qt::transparent;
  outline.content = AppColors::secondaryText();
  outline.border = AppColors::border();
  outline.borderWidth = 1.5;
  _cancelButton = new FlatActionButton(outline, QStringLiteral("Cancel"), body);
  _cancelButton->setObjectName(QStringLiteral("deleteCancel"));
  connect(_cancelButton, &QAbstractButton::clicked, this, [this] {
    if (ScreenStack *s = stack(); s && s->top() == this && s->depth() > 1) s->pop();
  });
  layout->addWidget(_cancelButton);
  layout->addSpacing(40);
  layout->addStretch(1);

  auto *scroll = new QScrollArea(this);
  scroll->setAccessibleName(QStringLiteral("Delete Account"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: #F8F9FB; }"));
  scroll->setWidget(new CenteredMaxWidth(body, 500));
  outer->addWidget(scroll, 1);
  // Kept so noticeBottomInset can report its height.
  auto *nav = new AppBottomNav(AppNavTab::none, nullptr, this);
  _bottomNav = nav;
  outer->addWidget(nav);

  // The body fades in once, over 600 ms.
  auto *opacity = new QGraphicsOpacityEffect(scroll);
  // The effect is removed when the fade ends, so the scroll area no longer paints through an
  // opacity effect afterwards. DeleteWhenStopped frees the animation.
  opacity->setOpacity(0);
  scroll->setGraphicsEffect(opacity);
  auto *fade = new QPropertyAnimation(opacity, "opacity", this);
  fade->setDuration(600);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  connect(fade, &QPropertyAnimation::finished, scroll,
          [scroll] { scroll->setGraphicsEffect(nullptr); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Reports the nav bar's height so floating notices can sit above it.
int DeleteAccountScreen::noticeBottomInset() const { return _bottomNav->sizeHint().height(); }

// The comparison ignores case, and spaces are not trimmed: "delete" passes, " DELETE" gets "Please
// type DELETE to confirm", and an empty field gets "Confirmation is required".
QString DeleteAccountScreen::confirmationError(const QString &typed) {
  if (typed.isEmpty()) return QStringLiteral("Confirmation is required");
  if (typed.toUpper() != QLatin1String("DELETE"))
    return QStringLiteral("Please type DELETE to confirm");
  return {};
}

// An empty message hides the label and restores the normal field style. Only a real message is
// announced.
void DeleteAccountScreen::_showFieldError(const QString &error) {
  _fieldError->setText(error);
  _fieldError->setVisible(!error.isEmpty());
  _confirmation->setStyleSheet(fieldStyle(!error.isEmpty()));
  if (!error.isEmpty()) a11y::announce(_fieldError, error);
}

// While deleting, the delete button shows busy and the cancel button stops reacting. Both are
// restored when deleting is set back to false.
void DeleteAccountScreen::_setDeleting(bool deleting) {
  _deleting = deleting;
  _deleteButton->setBusy(deleting);
  _cancelButton->setReacting(!deleting);
}

// nullopt clears the text and hides the box; a message shows it and is announced.
void DeleteAccountScreen::_setError(const std::optional<QString> &message) {
  _errorMessage = message;
  _errorText->setText(message.value_or(QString()));
  _errorBox->setVisible(message.has_value());
  if (message) a11y::announce(_errorText, *message);
}

QCoro::Task<> DeleteAccountScreen::_handleDeleteAccount() {
  // A second press while a deletion is running is ignored.
  if (_deleting) co_return;
  const QString typed = _confirmation->text();
  const QString error = confirmationError(typed);
  _showFieldError(error);
  if (!error.isEmpty()) co_return;
  // The screen can be destroyed during either await below; the guarded pointer is checked before
  // any member is touched.
  QPointer<DeleteAccountScreen> self(this);
  ConfirmDialog::Options question;
  question.title = QStringLiteral("Final Confirmation");
  question.text = QStringLiteral(
      "This action is IRREVERSIBLE. All your data, subscriptions, and generated content will be "
      "permanently deleted.\n\nAre you absolutely sure?");
  question.confirmLabel = QStringLiteral("Delete Forever");
  question.warningIcon = true;
  question.barrierDismissible = false;
  const bool yes = co_await ConfirmDialog::ask(this, question);
  // _deleting is rechecked because it is set only after the dialog, so another call made while
  // this dialog was open could already be deleting.
  if (!self || !yes || _deleting) co_return;
  _setDeleting(true);
  _setError(std::nullopt);
  ApiResult result;
  bool raised = false;
  // A throw is only flagged here, so the self check below runs before any widget is touched.
  try {
    // The word is sent uppercased, so typing "delete" sends "DELETE".
    result = co_await ApiService::deleteAccount(typed.toUpper());
  } catch (const std::exception &) {
    raised = true;
  }
  if (!self) co_return;
  if (raised) {
    _setError(QStringLiteral("An error occurred. Please try again."));
    _setDeleting(false);
    co_return;
  }
  // The service's own message is shown when it gives one, otherwise a generic fallback.
  if (!result.success) {
    _setError(result.message.isEmpty() ? QStringLiteral("Failed to delete account")
                                       : result.message);
    _setDeleting(false);
    co_return;
  }
  // On success _deleting stays true, so the delete button stays busy and further presses are
  // ignored.
  ScreenStack *s = stack();
  FloatingNotice::Options notice;
  notice.background = QColor(0x10, 0xB9, 0x81);
  notice.radius = 10;
  notice.durationMs = 3000;
  notice.icon = MaterialIcons::checkCircle;
  FloatingNotice::show(
      s ? static_cast<QWidget *>(s) : this,
      result.message.isEmpty() ? QStringLiteral("Account deleted successfully") : result.message,
      notice);
  // Leaving this screen is up to whoever handles this signal.
  emit accountDeleted();
}
