/*
 * Draws a dimmed layer over the whole window with a centred card holding the title, the escaped
 * message and one or two buttons. Every way out goes through finish, which answers once through
 * finished and then closes. The destructor answers false if nothing did. The layer follows the
 * window's resizes to keep covering it and to recentre the card.
 */
#include "studio/app/studio_dialog_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QRgb background = 0xFF16161A;
constexpr QRgb titleColour = 0xFFF4F4F1;
constexpr QRgb messageColour = 0xFFA1A1A9;
constexpr QRgb accent = 0xFFFFDE59;

// Both buttons share this style and differ only in text colour; with the outline removed, the
// focus background is the only sign of keyboard focus.
QString buttonStyle(QRgb colour) {
  return QStringLiteral(
             "QPushButton { color: %1; background: transparent; border: none; padding: 10px 14px;"
             " font-weight: 600; border-radius: 18px; }"
             "QPushButton:hover { background: rgba(255,255,255,0.06); }"
             "QPushButton:focus { background: rgba(255,255,255,0.10); outline: none; }")
      .arg(QColor::fromRgba(colour).name());
}

}  // namespace

StudioDialogOverlay::StudioDialogOverlay(const Content &content, QWidget *window)
    : ModalLayer(window) {
  setObjectName(QStringLiteral("studio-dialog"));
  // With this set, close() in finish deletes the overlay, so the destructor runs after the answer
  // was sent and _done keeps it from sending a second one.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  // A reader meets the dialog by its title and hears the message with it.
  setAccessibleName(content.title);
  setAccessibleDescription(content.message);

  _card = new QWidget(this);
  _card->setObjectName(QStringLiteral("studio-dialog-card"));
  _card->setAttribute(Qt::WA_StyledBackground);
  _card->setStyleSheet(
      QStringLiteral("#studio-dialog-card { background: %1; border-radius: 24px; }")
          .arg(QColor::fromRgba(background).name()));
  auto *layout = new QVBoxLayout(_card);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->setSpacing(16);

  auto *title = new QLabel(content.title, _card);
  QFont titleFont = title->font();
  titleFont.setPixelSize(17);
  titleFont.setWeight(QFont::Bold);
  title->setFont(titleFont);
  title->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(titleColour).name()));
  layout->addWidget(title);

  auto *message = new QLabel(_card);
  message->setObjectName(QStringLiteral("studio-dialog-message"));
  message->setTextFormat(Qt::RichText);
  // The message is escaped before newlines become "<br>", so markup in it shows as text while its
  // line breaks still break; escaping afterwards would print the "<br>" itself.
  message->setText(
      QStringLiteral("<div style=\"line-height:140%\">%1</div>")
          .arg(content.message.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
  message->setWordWrap(true);
  message->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(messageColour).name()));
  if (content.selectableMessage)
    message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  layout->addWidget(message);

  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  // Only a non-empty cancel text makes a cancel button, and dismissible() tests for that button,
  // so an alert can be left only through OK.
  if (!content.cancel.isEmpty()) {
    _cancel = new QPushButton(content.cancel, _card);
    _cancel->setStyleSheet(buttonStyle(messageColour));
    _cancel->setCursor(Qt::PointingHandCursor);
    connect(_cancel, &QPushButton::clicked, this, [this] { finish(false); });
    buttons->addWidget(_cancel);
  }
  _ok = new QPushButton(content.ok, _card);
  _ok->setStyleSheet(buttonStyle(accent));
  _ok->setCursor(Qt::PointingHandCursor);
  connect(_ok, &QPushButton::clicked, this, [this] { finish(true); });
  buttons->addWidget(_ok);
  layout->addLayout(buttons);

  // The overlay sits in no layout; watching the window's events is what lets place() follow its
  // resizes.
  window->installEventFilter(this);
  place();
  show();
  raise();
  // Focus starts on OK, so Return accepts unless the user tabs to Cancel.
  _ok->setFocus(Qt::OtherFocusReason);
}

StudioDialogOverlay::~StudioDialogOverlay() {
  // A dialog torn down with its window still answers its waiter.
  if (!_done) {
    _done = true;
    emit finished(false);
  }
}

void StudioDialogOverlay::finish(bool answer) {
  if (_done) return;
  _done = true;
  emit finished(answer);
  close();
}

void StudioDialogOverlay::place() {
  if (!parentWidget()) return;
  setGeometry(parentWidget()->rect());
  // The card is the window's width less 80, held between 280 and 420: a 1000-wide window gives
  // 420, a 300-wide one gives 280.
  const int width = qBound(280, parentWidget()->width() - 80, 420);
  _card->setFixedWidth(width);
  // The width is fixed first so that the height fits the word-wrapped message.
  _card->adjustSize();
  _card->move((this->width() - _card->width()) / 2, (height() - _card->height()) / 2);
}

bool StudioDialogOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void StudioDialogOverlay::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 0x8A));
}

void StudioDialogOverlay::mousePressEvent(QMouseEvent *event) {
  // The press is accepted either way, so a click outside the card never reaches the widgets
  // beneath, even on an alert.
  if (!_card->geometry().contains(event->position().toPoint()) && dismissible()) finish(false);
  event->accept();
}

void StudioDialogOverlay::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return presses the focused button, so Cancel with focus cancels.
      if (auto *focused = qobject_cast<QPushButton *>(focusWidget()))
        focused->click();
      else
        _ok->click();
      break;
    case Qt::Key_Escape:
      if (dismissible()) finish(false);
      break;
    default:
      // Other keys go to the base class and leave before the accept below.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}
