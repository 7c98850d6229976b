/*
 * Runs sign-in as three steps on one sliding sheet: a ten-digit mobile number, a six-digit code in
 * separate boxes, and a username for accounts that have no name yet. All three pages are built
 * once and only one is visible at a time; _setStep switches between them and _refresh pushes the
 * flags _busy, _verifying, _resending and _countdown into every control. Each network action is a
 * coroutine that sets a flag, awaits the service, checks a QPointer guard, then clears the flag
 * and refreshes. A finished sign-in ends in signedIn, or in restartRequested when no user record
 * is at hand after the username is saved.
 */
#include "screens/sign_in_screen.h"

#include "models/user.h"
#include "platform/console.h"
#include "platform/with_timeout.h"
#include "screens/widgets/accent_button.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/spinner.h"
#include "ui/accessibility.h"
#include "services/api_service.h"
#include "ui/app_fonts.h"
#include "ui/centered_max_width.h"
#include "ui/curves.h"
#include "ui/floating_notice.h"
#include "ui/material_icons.h"
#include "ui/painting.h"
#include "ui/responsive.h"

#include <QEvent>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <qcoro/qcorotimer.h>

namespace {

// One Timing for the whole process, shared by every instance. setTiming changes what later timers
// and waits read; the countdown interval is read again each time _startTimer runs.
SignInScreen::Timing &timingSetting() {
  static SignInScreen::Timing t;
  return t;
}

QString hex(const QColor &c) { return c.name(QColor::HexRgb); }
const QString kAmber = QStringLiteral("#FFC107");

// Each label gets a transparent background through its style sheet, so the sheet or the dark
// backdrop behind it shows through.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent,
              bool wrap = false) {
  auto *l = new QLabel(text, parent);
  l->setFont(font);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hex(color)));
  l->setWordWrap(wrap);
  return l;
}

// A title with the amber full stop after it.
QLabel *title(const QString &text, QWidget *parent) {
  // The text is HTML-escaped before the coloured full stop is appended, because the label is
  // switched to rich text; a title containing < or & therefore still shows literally.
  auto *l = label(QString(), AppFonts::sans(28, QFont::ExtraBold, -0.4), AppColors::text(), parent);
  l->setTextFormat(Qt::RichText);
  l->setText(text.toHtmlEscaped() +
             QStringLiteral("<span style=\"color:%1\">.</span>").arg(kAmber));
  return l;
}

QPushButton *textButton(const QString &text, const QColor &color, QWidget *parent,
                        QFont::Weight weight = QFont::Bold) {
  auto *b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(AppFonts::sans(14, weight));
  // Enter presses the focused button too, as Space does; the underline shows where focus is.
  b->setAutoDefault(true);
  // The disabled colour lets busy states grey these buttons out through setEnabled alone.
  b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                  " padding: 6px 2px; text-align: left; }"
                                  "QPushButton:focus { text-decoration: underline; }"
                                  "QPushButton:disabled { color: %2; }")
                       .arg(hex(color), hex(AppColors::hint())));
  return b;
}

// The white rounded input box around a field.
QFrame *inputBox(QWidget *parent) {
  auto *box = new QFrame(parent);
  box->setObjectName(QStringLiteral("inputBox"));
  box->setFixedHeight(56);
  box->setStyleSheet(QStringLiteral("QFrame#inputBox { background: white; border: 1px solid %1;"
                                    " border-radius: 12px; }")
                         .arg(hex(AppColors::border())));
  return box;
}

QLineEdit *bareField(QWidget *parent) {
  auto *f = new QLineEdit(parent);
  f->setFrame(false);
  f->setFont(AppFonts::sans(17, QFont::DemiBold));
  f->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; color: %1; }")
                       .arg(hex(AppColors::text())));
  QPalette pal = f->palette();
  // The placeholder colour can only be set through the palette; the style sheet above sets the
  // colour of typed text.
  pal.setColor(QPalette::PlaceholderText, AppColors::hint());
  f->setPalette(pal);
  return f;
}

QLabel *iconLabel(char16_t icon, qreal size, const QColor &color, QWidget *parent) {
  // The icon is a glyph of the icon font in an ordinary label, hidden from screen readers as
  // decoration.
  auto *l = new QLabel(QString(QChar(icon)), parent);
  l->setFont(MaterialIcons::font(size));
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hex(color)));
  a11y::hideDecoration(l);
  return l;
}

// One box of the six-digit code: white, rounded, with an amber border while focused.
class CodeBox : public QLineEdit {
 public:
  // Called with the clipboard's text when a code is pasted into this box.
  std::function<void(const QString &)> onPaste;

  // With maxLength 1 and a validator accepting one digit or nothing, a box can be cleared but
  // never holds two characters or a non-digit.
  explicit CodeBox(QWidget *parent) : QLineEdit(parent) {
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setMaxLength(1);
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), this));
    setInputMethodHints(Qt::ImhDigitsOnly);
    setFont(AppFonts::sans(22, QFont::ExtraBold));
    setFixedHeight(54);
    setMinimumWidth(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; color: %1; }")
                      .arg(hex(AppColors::text())));
  }

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    // A one-character box would keep only the first digit of a pasted code; the screen spreads
    // the whole code over the boxes instead.
    if (event->matches(QKeySequence::Paste) && onPaste) {
      onPaste(QGuiApplication::clipboard()->text());
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
  // The card is painted first in its own scope, so its painter ends before QLineEdit::paintEvent
  // opens another on the same widget. While focused, the border turns to the accent colour and
  // widens from 1 to 2.5.
  void paintEvent(QPaintEvent *event) override {
    {
      QPainter p(this);
      const bool focused = hasFocus();
      const qreal w = focused ? 2.5 : 1.0;
      painting::drawCard(p, QRectF(rect()), 12, Qt::white,
                         focused ? AppColors::accent() : AppColors::border(), w);
    }
    QLineEdit::paintEvent(event);
  }
  // Repainting on focus in and out keeps the border in step with hasFocus, which paintEvent reads.
  void focusInEvent(QFocusEvent *e) override {
    QLineEdit::focusInEvent(e);
    update();
  }
  void focusOutEvent(QFocusEvent *e) override {
    QLineEdit::focusOutEvent(e);
    update();
  }
};

// The sheet behind the steps: light, with its top corners rounded.
class Sheet : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent *) override {
    // topRoundedRect rounds only the top corners, radius 32; while the entrance slides the sheet
    // down, its bottom runs past the host and is cut off there.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::sheet());
    p.drawPath(painting::topRoundedRect(QRectF(rect()), 32));
  }
};

// The small grey handle at the top of each step.
QWidget *handleBar(QWidget *parent) {
  auto *row = new QWidget(parent);
  auto *l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  auto *bar = new QFrame(row);
  bar->setFixedSize(48, 4);
  bar->setStyleSheet(
      QStringLiteral("background: %1; border-radius: 2px;").arg(hex(AppColors::border())));
  l->addStretch();
  l->addWidget(bar);
  l->addStretch();
  return row;
}

// The column every step starts with: the sheet's handle bar, then the step's own content.
QVBoxLayout *stepLayout(QWidget *page) {
  // Every step gets the same top: a 14 margin, the handle bar, then 28 of space before its own
  // content, and 24 below it all.
  auto *l = new QVBoxLayout(page);
  l->setContentsMargins(0, 14, 0, 24);
  l->setSpacing(0);
  l->addWidget(handleBar(page));
  l->addSpacing(28);
  return l;
}

// The wrong-code shake: offsets 0, 9, −9, 7, −7, 4, 0 with segment weights 1, 2, 2, 2, 1, 1.
qreal shakeOffset(qreal t) {
  // t runs from 0 to 1 across nine weight units, so segments end at 1/9, 3/9, 5/9, 7/9, 8/9 and 1.
  // At t = 0.5 the third segment applies, with local = (0.5 − 0.333) / 0.222 = 0.75, giving −9 +
  // (7 − (−9)) × 0.75 = 3. The last segment takes any t beyond its start, and the clamp holds
  // values outside 0 to 1 at the segment's ends.
  static const qreal values[] = {0, 9, -9, 7, -7, 4, 0};
  static const qreal weights[] = {1, 2, 2, 2, 1, 1};
  const qreal total = 9;
  qreal start = 0;
  for (int i = 0; i < 6; ++i) {
    const qreal end = start + weights[i] / total;
    if (t <= end || i == 5) {
      const qreal local = std::clamp((t - start) / (end - start), 0.0, 1.0);
      return values[i] + (values[i + 1] - values[i]) * local;
    }
    start = end;
  }
  return 0;
}

}  // namespace

// Changes the shared Timing for every screen; screens already running pick it up the next time
// they read it.
void SignInScreen::setTiming(const Timing &timing) { timingSetting() = timing; }
SignInScreen::Timing SignInScreen::timing() { return timingSetting(); }

// startAtUsername opens directly on the username step. Order matters in the constructor: the
// pages, and with them _codeRow and _codeRowHost, must exist before the shake animation and the
// host's event filter use them, and _setStep calls _refresh, which touches every control, so it
// runs last.
SignInScreen::SignInScreen(bool startAtUsername, QWidget *parent)
    : Screen(parent), _step(startAtUsername ? Step::username : Step::input) {
  setObjectName(QStringLiteral("SignInScreen"));
  AppFonts::ensureLoaded();

  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  _topMargin = new QWidget(this);
  _layout->addWidget(_topMargin);

  auto *wordmark = label(QString(), AppFonts::sans(32, QFont::Black, 1.5), Qt::white, this);
  wordmark->setObjectName(QStringLiteral("wordmark"));
  wordmark->setTextFormat(Qt::RichText);
  // The wordmark is rich text so its full stop can be amber; readers are given the plain word
  // without it.
  wordmark->setText(QStringLiteral("VEXAL<span style=\"color:%1\">.</span>").arg(kAmber));
  wordmark->setAlignment(Qt::AlignHCenter);
  a11y::describe(wordmark, QStringLiteral("VEXAL"));
  _layout->addWidget(wordmark);
  _layout->addSpacing(6);
  auto *tagline = label(QStringLiteral("WEAVING THE FUTURE OF FASHION"),
                        AppFonts::sans(10, QFont::Bold, 3), AppColors::accent(), this);
  tagline->setAlignment(Qt::AlignHCenter);
  _layout->addWidget(tagline);
  _gap = new QWidget(this);
  _layout->addWidget(_gap);

  _sheetHost = new QWidget(this);
  _sheetHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The filter places the sheet on each resize of _sheetHost; the sheet is a child with no layout,
  // positioned only by _placeSheet.
  _sheetHost->installEventFilter(this);
  _layout->addWidget(_sheetHost, 1);

  _sheet = new Sheet(_sheetHost);
  _sheetOpacity = new QGraphicsOpacityEffect(_sheet);
  // The opacity effect starts at 0, so the sheet stays invisible until the entrance animation
  // fades it in.
  _sheetOpacity->setOpacity(0);
  _sheet->setGraphicsEffect(_sheetOpacity);
  auto *sheetLayout = new QVBoxLayout(_sheet);
  sheetLayout->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(_sheet);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab goes straight to the fields; the area still scrolls to the control that has focus.
  _scroll->setFocusPolicy(Qt::NoFocus);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  sheetLayout->addWidget(_scroll);

  auto *scrollContent = new QWidget;
  scrollContent->setAutoFillBackground(false);
  _scrollLayout = new QVBoxLayout(scrollContent);
  _scrollLayout->setSpacing(0);
  auto *column = new QWidget;
  auto *columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);
  // All three step pages sit in one column; _setStep hides every page but one, so only that page
  // takes room.
  _mobilePage = _buildMobileStep();
  _codePage = _buildCodeStep();
  _usernamePage = _buildUsernameStep();
  for (QWidget *page : {_mobilePage, _codePage, _usernamePage}) columnLayout->addWidget(page);
  columnLayout->addStretch(1);
  // The column is held to at most 500 wide and centred inside the side margins that
  // _applyWindowClass sets.
  _scrollLayout->addWidget(new CenteredMaxWidth(column, 500), 1);
  _scroll->setWidget(scrollContent);
  // The scroll area turns the background of its content on; the sheet shows through instead.
  scrollContent->setAutoFillBackground(false);

  // Each tick lowers _countdown by one and refreshes, and the timer stops itself at zero. Starting
  // from resendSeconds, that many ticks pass before _refresh swaps the countdown row for the
  // resend row.
  _countdownTimer = new QTimer(this);
  _countdownTimer->setInterval(timing().countdownTick);
  connect(_countdownTimer, &QTimer::timeout, this, [this]() {
    if (_countdown != 0) {
      --_countdown;
      _refresh();
    }
    if (_countdown == 0) _countdownTimer->stop();
  });

  // Over 800 ms t goes from 0 to 1: opacity follows an ease-out curve, and the sheet's downward
  // offset shrinks from 15% of the host's height to 0 along an ease-out cubic. At t = 1 the effect
  // is switched off, so the settled sheet is drawn without it.
  _anim = new QVariantAnimation(this);
  _anim->setStartValue(0.0);
  _anim->setEndValue(1.0);
  _anim->setDuration(800);
  connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    const qreal t = v.toReal();
    const qreal fade = curves::easeOut().valueForProgress(t);
    const qreal slide = curves::easeOutCubic().valueForProgress(t);
    _sheetOpacity->setOpacity(fade);
    _sheetOpacity->setEnabled(t < 1.0);
    _slideFraction = 0.15 * (1 - slide);
    _placeSheet();
  });

  // Over 400 ms the code row is moved sideways by shakeOffset, which ends at 0, so the row
  // finishes in its own place.
  _mShakeCtrl = new QVariantAnimation(this);
  _mShakeCtrl->setStartValue(0.0);
  _mShakeCtrl->setEndValue(1.0);
  _mShakeCtrl->setDuration(400);
  connect(_mShakeCtrl, &QVariantAnimation::valueChanged, this,
          [this](const QVariant &v) { _codeRow->move(qRound(shakeOffset(v.toReal())), 0); });
  // The filter resizes _codeRow to fill its host while keeping whatever x the shake has set.
  _codeRowHost->installEventFilter(this);

  // _setStep shows the starting page and refreshes every control, _applyWindowClass sets the
  // margins before the first show, and _replayEntrance starts the fade and slide.
  _setStep(_step);
  _applyWindowClass();
  _replayEntrance();
}

SignInScreen::~SignInScreen() { _countdownTimer->stop(); }

QWidget *SignInScreen::_buildMobileStep() {
  auto *page = new QWidget;
  QVBoxLayout *l = stepLayout(page);
  l->addWidget(title(QStringLiteral("Welcome"), page));
  l->addSpacing(8);
  l->addWidget(label(QStringLiteral("Enter your mobile number to sign in or create your VEXAL "
                                    "Studio account."),
                     AppFonts::sans(14), AppColors::secondaryText(), page, true));
  l->addSpacing(28);
  l->addWidget(label(QStringLiteral("Mobile number"), AppFonts::sans(13, QFont::Bold),
                     AppColors::text(), page));
  l->addSpacing(8);

  QFrame *box = inputBox(page);
  auto *row = new QHBoxLayout(box);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(6);
  // The country part is display only: the flag is hidden from screen readers, and only the ten
  // local digits are typed and sent.
  QLabel *flag = label(QStringLiteral("🇮🇳"), AppFonts::sans(20), AppColors::text(), box);
  a11y::hideDecoration(flag);
  row->addWidget(flag);
  row->addWidget(
      label(QStringLiteral("+91"), AppFonts::sans(16, QFont::Bold), AppColors::text(), box));
  row->addWidget(iconLabel(MaterialIcons::arrowDropDown, 20, AppColors::secondaryText(), box));
  auto *divider = new QFrame(box);
  divider->setFixedSize(1, 24);
  divider->setStyleSheet(QStringLiteral("background: %1;").arg(hex(AppColors::border())));
  row->addSpacing(4);
  row->addWidget(divider);
  row->addSpacing(8);
  _mobileField = bareField(box);
  _mobileField->setObjectName(QStringLiteral("mobileField"));
  _mobileField->setPlaceholderText(QStringLiteral("98765 43210"));
  // maxLength and the validator together allow 0 to 10 digits; _handleSendOtp still turns down
  // fewer than ten when the number is submitted.
  _mobileField->setMaxLength(10);
  _mobileField->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,10}")), _mobileField));
  _mobileField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  a11y::describe(_mobileField, QStringLiteral("Mobile number"),
                 QStringLiteral("Ten digits; the country code +91 is added for you"));
  row->addWidget(_mobileField, 1);
  connect(_mobileField, &QLineEdit::returnPressed, this, [this]() { _handleSendOtp(); });
  l->addWidget(box);
  l->addSpacing(24);

  _sendButton = new AccentButton(QStringLiteral("Send OTP"), 54, 12, page);
  _sendButton->setObjectName(QStringLiteral("sendOtpButton"));
  connect(_sendButton, &QAbstractButton::clicked, this, [this]() { _handleSendOtp(); });
  l->addWidget(_sendButton);
  return page;
}

QWidget *SignInScreen::_buildCodeStep() {
  auto *page = new QWidget;
  QVBoxLayout *l = stepLayout(page);
  auto *heading =
      label(QString(), AppFonts::sans(28, QFont::ExtraBold, -0.4), AppColors::text(), page);
  heading->setTextFormat(Qt::RichText);
  heading->setText(
      QStringLiteral("Verify your number<span style=\"color:%1\">.</span>").arg(kAmber));
  l->addWidget(heading);
  l->addSpacing(8);
  _codeIntro = label(QString(), AppFonts::sans(14), AppColors::secondaryText(), page, true);
  _codeIntro->setObjectName(QStringLiteral("codeIntro"));
  l->addWidget(_codeIntro);
  l->addSpacing(24);

  auto *sectionRow = new QHBoxLayout;
  auto *sectionText = new QVBoxLayout;
  sectionText->setSpacing(2);
  sectionText->addWidget(label(QStringLiteral("Mobile OTP"), AppFonts::sans(13, QFont::Bold),
                               AppColors::text(), page));
  _codeNumber = label(QString(), AppFonts::sans(11, QFont::Medium), AppColors::hint(), page);
  sectionText->addWidget(_codeNumber);
  sectionRow->addLayout(sectionText);
  sectionRow->addStretch();
  _verifySpinner = new Spinner(16, 2, AppColors::accent(), page);
  _verifySpinner->setObjectName(QStringLiteral("verifySpinner"));
  _verifySpinner->hide();
  sectionRow->addWidget(_verifySpinner);
  l->addLayout(sectionRow);
  l->addSpacing(12);

  // The boxes sit in a host without a layout so the shake can move them as one row.
  _codeRowHost = new QWidget(page);
  _codeRowHost->setFixedHeight(54);
  _codeRow = new QWidget(_codeRowHost);
  _codeRow->setObjectName(QStringLiteral("codeRow"));
  auto *boxes = new QHBoxLayout(_codeRow);
  boxes->setContentsMargins(0, 0, 0, 0);
  boxes->setSpacing(8);
  // _codeFields holds the boxes in order 0 to 5, which code() joins. Each box passes its index to
  // _onOtpInput and _onOtpPaste, which use it to find the neighbouring boxes.
  for (int i = 0; i < 6; ++i) {
    auto *box = new CodeBox(_codeRow);
    box->setObjectName(QStringLiteral("codeBox%1").arg(i));
    a11y::describe(box, QStringLiteral("Digit %1 of 6").arg(i + 1));
    // textEdited fires only for edits by the user, so the setText calls in _onOtpPaste and the
    // clear calls after a wrong code do not re-enter _onOtpInput.
    connect(box, &QLineEdit::textEdited, this, [this, i]() { _onOtpInput(i); });
    box->onPaste = [this, i](const QString &text) { _onOtpPaste(i, text); };
    boxes->addWidget(box, 1);
    _codeFields.append(box);
  }
  l->addWidget(_codeRowHost);
  l->addSpacing(16);

  _countdownRow = new QWidget(page);
  auto *cd = new QHBoxLayout(_countdownRow);
  cd->setContentsMargins(0, 0, 0, 0);
  cd->setSpacing(6);
  cd->addWidget(iconLabel(MaterialIcons::timer, 16, AppColors::hint(), _countdownRow));
  _countdownLabel = label(QString(), AppFonts::sans(13, QFont::DemiBold),
                          AppColors::secondaryText(), _countdownRow);
  _countdownLabel->setObjectName(QStringLiteral("resendCountdown"));
  a11y::describe(_countdownLabel, QString(),
                 QStringLiteral("Time left before a new code can be requested"));
  cd->addWidget(_countdownLabel);
  cd->addStretch();
  l->addWidget(_countdownRow);

  _resendRow = new QWidget(page);
  auto *rs = new QHBoxLayout(_resendRow);
  rs->setContentsMargins(0, 0, 0, 0);
  rs->setSpacing(4);
  _resendButton = textButton(QStringLiteral("Resend code"), AppColors::text(), _resendRow);
  _resendButton->setObjectName(QStringLiteral("resendButton"));
  _resendArrow = textButton(QStringLiteral("→"), AppColors::accent(), _resendRow, QFont::Black);
  _resendArrow->setObjectName(QStringLiteral("resendArrow"));
  // The arrow repeats the "Resend code" button for the mouse; the keyboard and readers use that.
  a11y::hideDecoration(_resendArrow);
  _resendSpinner = new Spinner(12, 1.6, AppColors::hint(), _resendRow);
  _resendSpinner->hide();
  rs->addWidget(_resendButton);
  rs->addWidget(_resendSpinner);
  rs->addWidget(_resendArrow);
  rs->addStretch();
  connect(_resendButton, &QPushButton::clicked, this, [this]() { _resend(); });
  connect(_resendArrow, &QPushButton::clicked, this, [this]() { _resend(); });
  l->addWidget(_resendRow);
  l->addSpacing(12);

  _busySpinner = new Spinner(24, 2.6, AppColors::accent(), page);
  _busySpinner->setObjectName(QStringLiteral("busySpinner"));
  l->addWidget(_busySpinner, 0, Qt::AlignHCenter);
  _busySpinner->hide();
  l->addSpacing(12);

  auto *actions = new QHBoxLayout;
  _changeNumberButton =
      textButton(QStringLiteral("← Change number"), AppColors::secondaryText(), page);
  _changeNumberButton->setObjectName(QStringLiteral("changeNumberButton"));
  connect(_changeNumberButton, &QPushButton::clicked, this, [this]() { _changeNumber(); });
  actions->addWidget(_changeNumberButton);
  actions->addStretch();
  _verifyButton = new AccentButton(QStringLiteral("Verify"), 50, 12, page);
  _verifyButton->setObjectName(QStringLiteral("verifyButton"));
  _verifyButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Verify starts inactive; _refresh makes it active once all six boxes hold a digit.
  _verifyButton->setActive(false);
  connect(_verifyButton, &QAbstractButton::clicked, this, [this]() { _verifyMobileOtp(); });
  actions->addWidget(_verifyButton);
  l->addLayout(actions);
  return page;
}

QWidget *SignInScreen::_buildUsernameStep() {
  auto *page = new QWidget;
  QVBoxLayout *l = stepLayout(page);
  l->addWidget(title(QStringLiteral("One last thing"), page));
  l->addSpacing(8);
  l->addWidget(label(QStringLiteral("Choose a username for your VEXAL Studio account."),
                     AppFonts::sans(14), AppColors::secondaryText(), page, true));
  l->addSpacing(28);
  l->addWidget(
      label(QStringLiteral("Username"), AppFonts::sans(13, QFont::Bold), AppColors::text(), page));
  l->addSpacing(8);
  QFrame *box = inputBox(page);
  auto *row = new QHBoxLayout(box);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(10);
  row->addWidget(iconLabel(MaterialIcons::personOutline, 22, AppColors::hint(), box));
  _usernameField = bareField(box);
  _usernameField->setObjectName(QStringLiteral("usernameField"));
  _usernameField->setPlaceholderText(QStringLiteral("yourname"));
  _usernameField->setMaxLength(maxUsernameLength);
  a11y::describe(_usernameField, QStringLiteral("Username"));
  row->addWidget(_usernameField, 1);
  connect(_usernameField, &QLineEdit::returnPressed, this, [this]() { _saveUsername(); });
  l->addWidget(box);
  l->addSpacing(24);
  _continueButton = new AccentButton(QStringLiteral("Continue"), 54, 12, page);
  _continueButton->setObjectName(QStringLiteral("continueButton"));
  connect(_continueButton, &QAbstractButton::clicked, this, [this]() { _saveUsername(); });
  l->addWidget(_continueButton);
  l->addSpacing(8);
  _differentNumberButton =
      textButton(QStringLiteral("← Use a different number"), AppColors::secondaryText(), page);
  _differentNumberButton->setObjectName(QStringLiteral("useDifferentNumberButton"));
  // Reuses textButton's style with the text centred, by replacing that one rule in the style sheet
  // string.
  _differentNumberButton->setStyleSheet(_differentNumberButton->styleSheet().replace(
      QStringLiteral("text-align: left"), QStringLiteral("text-align: center")));
  connect(_differentNumberButton, &QPushButton::clicked, this,
          [this]() { _restartWithNewNumber(); });
  l->addWidget(_differentNumberButton, 0, Qt::AlignHCenter);
  return page;
}

// Joins the boxes in order, and an empty box adds nothing: digits in boxes 0, 1 and 3 give a
// three-character code, so a size of 6 means all six are filled.
QString SignInScreen::code() const {
  QString c;
  for (const QLineEdit *f : _codeFields) c += f->text();
  return c;
}

// --- steps -----------------------------------------------------------------------------------

void SignInScreen::_setStep(Step step) {
  // Every switch scrolls back to the top and refreshes. Only the number step takes focus here; the
  // code and username steps are focused by their callers.
  _step = step;
  _mobilePage->setVisible(step == Step::input);
  _codePage->setVisible(step == Step::otp);
  _usernamePage->setVisible(step == Step::username);
  _scroll->verticalScrollBar()->setValue(0);
  // A keyboard user starts typing the number at once; the other steps focus their own field.
  if (step == Step::input) _mobileField->setFocus(Qt::OtherFocusReason);
  _refresh();
}

void SignInScreen::_replayEntrance() {
  _anim->stop();
  _anim->setCurrentTime(0);
  _sheetOpacity->setEnabled(true);
  _sheetOpacity->setOpacity(0);
  _slideFraction = 0.15;
  _placeSheet();
  _anim->start();
}

// Everything is recomputed from the flags on each call, so it can run after any mix of changes.
// The countdown row and the resend row exclude each other: one second or more shows "Resend in
// Ns", and 0 shows the resend button. _busy shows the spinner or busy button of whichever step is
// visible.
void SignInScreen::_refresh() {
  const QString mobile = _mobileField->text().trimmed();
  _codeIntro->setText(QStringLiteral("Enter the 6-digit code sent to +91 ") + mobile);
  _codeNumber->setText(QStringLiteral("+91 ") + mobile);
  _verifySpinner->setVisible(_verifying);
  _busySpinner->setVisible(_busy && _step == Step::otp);

  _countdownRow->setVisible(_countdown >= 1);
  _countdownLabel->setText(QStringLiteral("Resend in %1s").arg(_countdown));
  _resendRow->setVisible(_countdown < 1);
  _resendSpinner->setVisible(_resending);
  const QString resendColour = hex(_resending ? AppColors::hint() : AppColors::text());
  _resendButton->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                     " padding: 6px 2px; text-align: left; }")
          .arg(resendColour));
  _resendArrow->setVisible(!_resending);

  // Verify looks active once the code is complete but accepts clicks only while the screen is not
  // busy; _verifyMobileOtp checks the length again itself.
  const bool complete = code().size() == 6;
  _verifyButton->setActive(complete);
  _verifyButton->setEnabled(!_busy);
  _sendButton->setBusy(_busy && _step == Step::input);
  _continueButton->setBusy(_busy && _step == Step::username);
  _usernameField->setEnabled(!_busy);
  _differentNumberButton->setEnabled(!_busy);
}

void SignInScreen::_setBusy(bool busy) {
  _busy = busy;
  _refresh();
}

void SignInScreen::_snack(const QString &text, bool error) {
  // Errors get the red background, other notices the text colour, both with a radius of 10.
  FloatingNotice::Options options;
  options.background = error ? AppColors::errorRed() : AppColors::text();
  options.radius = 10;
  FloatingNotice::show(this, text, options);
}

// --- mobile number ---------------------------------------------------------------------------

QCoro::Task<> SignInScreen::_handleSendOtp() {
  // Fewer than ten characters is the only check here; the field's validator already allows only
  // digits and at most ten. On success the code step shows, the resend countdown starts, the
  // entrance replays and the first box takes focus. On failure the service's message, or a
  // fallback, is shown and the step stays where it was.
  if (_busy) co_return;
  const QString mobile = _mobileField->text().trimmed();
  if (mobile.size() < 10) {
    _snack(QStringLiteral("Please enter a valid 10-digit mobile number"), true);
    co_return;
  }
  QPointer<SignInScreen> self(this);
  _setBusy(true);
  const ApiResult result = co_await ApiService::sendOtp(mobile);
  if (!self) co_return;
  _setBusy(false);
  if (result.success) {
    _setStep(Step::otp);
    _startTimer();
    _replayEntrance();
    _codeFields.first()->setFocus(Qt::OtherFocusReason);
  } else {
    _snack(result.message.isEmpty() ? QStringLiteral("Failed to send OTP") : result.message, true);
  }
}

// Restarts from resendSeconds even when a countdown is already running, and reads the tick
// interval from timing() again so a changed setting applies.
void SignInScreen::_startTimer() {
  _countdownTimer->stop();
  _countdown = resendSeconds;
  _countdownTimer->setInterval(timing().countdownTick);
  _countdownTimer->start();
  _refresh();
}

// --- code ------------------------------------------------------------------------------------

void SignInScreen::_onOtpInput(int index) {
  // After a digit, focus moves to the next box (the last box keeps it), and a now-complete code is
  // verified at once. After an edit empties a box, focus moves to the previous one.
  QLineEdit *box = _codeFields[index];
  if (!box->text().isEmpty()) {
    if (index < 5) _codeFields[index + 1]->setFocus(Qt::OtherFocusReason);
    if (code().size() == 6) _verifyMobileOtp();
  } else if (index > 0) {
    _codeFields[index - 1]->setFocus(Qt::OtherFocusReason);
  }
  _refresh();
}

// Keeps only the digits and fills boxes from index onward, dropping anything past box 5; text
// without digits changes nothing. Pasting "123 456" into box 0 fills all six boxes, leaves focus
// on box 5 and verifies. Pasting "78" into box 4 fills boxes 4 and 5.
void SignInScreen::_onOtpPaste(int index, const QString &text) {
  QString digits;
  // isDigit also accepts digits of other scripts; the below-128 test keeps only 0 to 9, the same
  // set the boxes' validator allows.
  for (QChar c : text)
    if (c.isDigit() && c.unicode() < 128) digits += c;
  if (digits.isEmpty()) return;
  int i = index;
  for (QChar d : digits) {
    if (i > 5) break;
    _codeFields[i++]->setText(QString(d));
  }
  _codeFields[std::min(i, 5)]->setFocus(Qt::OtherFocusReason);
  _refresh();
  if (code().size() == 6) _verifyMobileOtp();
}

// Turns away a short code and any repeat while a request is running: _verifying and _busy are set
// before the await, so an automatic verify from the sixth digit and a Verify click cannot both
// send. A user with a non-blank name goes straight home, still busy; one without a name is held in
// _heldUser for the username step.
QCoro::Task<> SignInScreen::_verifyMobileOtp() {
  const QString otp = code();
  if (otp.size() != 6 || _verifying || _busy) co_return;
  QPointer<SignInScreen> self(this);
  _verifying = true;
  _setBusy(true);
  const ApiResult result = co_await ApiService::loginWithOtp(_mobileField->text().trimmed(), otp);
  if (!self) co_return;
  _verifying = false;

  if (result.success && result.user) {
    const User user = *result.user;
    if (!user.name().trimmed().isEmpty()) {
      _goHome(user, user.name());
    } else {
      _setBusy(false);
      _heldUser = user;
      _showUsernameStep();
    }
    co_return;
  }
  _setBusy(false);
  _snack(result.message.isEmpty() ? QStringLiteral("Invalid OTP") : result.message, true);
  // On failure every box is cleared and the row shakes from its start. Focus returns to the first
  // box only after refocusAfterWrongCode, and only if the screen still exists then.
  for (QLineEdit *f : _codeFields) f->clear();
  _refresh();
  _mShakeCtrl->stop();
  _mShakeCtrl->setCurrentTime(0);
  _mShakeCtrl->start();
  co_await QCoro::sleepFor(timing().refocusAfterWrongCode);
  if (!self) co_return;
  _codeFields.first()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> SignInScreen::_resend() {
  // Allowed only once the countdown has run out and while no resend is in flight. While
  // _resending, the arrow gives way to a small spinner and the label greys; success restarts the
  // countdown, which hides the resend row again.
  if (_countdown >= 1 || _resending) co_return;
  QPointer<SignInScreen> self(this);
  _resending = true;
  _refresh();
  const ApiResult result = co_await ApiService::sendOtp(_mobileField->text().trimmed());
  if (!self) co_return;
  _resending = false;
  _refresh();
  if (result.success) {
    _startTimer();
    _snack(QStringLiteral("OTP resent"), false);
  } else {
    _snack(result.message.isEmpty() ? QStringLiteral("Resend failed") : result.message, true);
  }
}

// Only the visible step changes; the typed number, any digits in the boxes and a running countdown
// all stay as they were.
void SignInScreen::_changeNumber() { _setStep(Step::input); }

// --- username --------------------------------------------------------------------------------

void SignInScreen::_showUsernameStep() {
  // The username field takes focus after usernameFocusDelay rather than at once; the single shot
  // is tied to this screen, so it is dropped if the screen is destroyed first.
  _setStep(Step::username);
  _replayEntrance();
  QTimer::singleShot(timing().usernameFocusDelay, this,
                     [this]() { _usernameField->setFocus(Qt::OtherFocusReason); });
}

QCoro::Task<> SignInScreen::_saveUsername() {
  // Length is counted in trimmed characters against minUsernameLength and maxUsernameLength, and
  // the name is saved as the profile's first name. The home data fetched afterwards has
  // homeRefreshLimit to answer; its user replaces _heldUser when present, and on a timeout or
  // failure _heldUser is used. The name sent home is always the typed username.
  if (_busy) co_return;
  const QString username = _usernameField->text().trimmed();
  if (username.size() < minUsernameLength) {
    _snack(QStringLiteral("Please enter a username (at least 2 characters)"), true);
    co_return;
  }
  if (username.size() > maxUsernameLength) {
    _snack(QStringLiteral("Please keep the username under 50 characters"), true);
    co_return;
  }
  QPointer<SignInScreen> self(this);
  _setBusy(true);
  ProfileUpdate update;
  update.firstName = username;
  const ApiResult saved = co_await ApiService::updateProfile(update);
  if (!self) co_return;
  if (!saved.success) {
    _setBusy(false);
    _snack(saved.message.isEmpty() ? QStringLiteral("Couldn't save the username. Try again.")
                                   : saved.message,
           true);
    co_return;
  }

  std::optional<User> user = _heldUser;
  const std::optional<ApiResult> refreshed =
      co_await withTimeout(ApiService::getHomeScreenData(), timing().homeRefreshLimit);
  if (!self) co_return;
  if (refreshed && refreshed->success && refreshed->user) user = refreshed->user;

  if (user) {
    _goHome(*user, username);
    co_return;
  }
  // The stored user data, or an empty object when there is none, gets the new name merged in, so
  // the restart finds it.
  QJsonObject record = ApiService::getUserData().value_or(QJsonObject{});
  record.insert(QStringLiteral("name"), username);
  ApiService::setUserData(record.toVariantMap());
  // Without a user record at hand, the routing of a fresh start finds where the user goes.
  emit restartRequested();
}

QCoro::Task<> SignInScreen::_restartWithNewNumber() {
  // All stored data is cleared through the service before the local state is reset, so the new
  // attempt carries nothing of the held user; the typed mobile number stays in its field.
  if (_busy) co_return;
  QPointer<SignInScreen> self(this);
  co_await ApiService::clearAllData();
  if (!self) co_return;
  _heldUser.reset();
  _usernameField->clear();
  for (QLineEdit *f : _codeFields) f->clear();
  _setStep(Step::input);
  _replayEntrance();
}

// The screen stays busy from here on: it is on its way out, and a second press while it fades
// must not sign in again.
void SignInScreen::_goHome(const User &user, const QString &name) {
  // The stored record holds just the name and the email; a user without an email is stored with an
  // invalid QVariant under "email" rather than no key at all.
  QVariantMap record;
  record.insert(QStringLiteral("name"), name);
  record.insert(QStringLiteral("email"), user.email() ? QVariant(*user.email()) : QVariant());
  ApiService::setUserData(record);
  emit signedIn(name);
}

// --- painting and layout ---------------------------------------------------------------------

void SignInScreen::_applyWindowClass() {
  // Responsive::isTablet picks the spacing: top margin, gap and side margins of 56, 48 and 40 on a
  // tablet, else 40, 40 and 24. It runs again on every resize, so crossing the threshold updates
  // them.
  const bool tablet = Responsive::isTablet(this);
  _topMargin->setFixedHeight(tablet ? 56 : 40);
  _gap->setFixedHeight(tablet ? 48 : 40);
  const int side = tablet ? 40 : 24;
  _scrollLayout->setContentsMargins(side, 0, side, 0);
}

void SignInScreen::_placeSheet() {
  // Returns early while _sheetHost is null. The sheet keeps the host's full size and is pushed
  // down by _slideFraction of its height: a 600-tall host at the starting fraction of 0.15 puts
  // the sheet 90 lower, its bottom cut off by the host.
  if (!_sheetHost) return;
  const QSize size = _sheetHost->size();
  _sheet->setGeometry(0, qRound(size.height() * _slideFraction), size.width(), size.height());
}

void SignInScreen::resizeEvent(QResizeEvent *event) {
  Screen::resizeEvent(event);
  _applyWindowClass();
}

bool SignInScreen::eventFilter(QObject *watched, QEvent *event) {
  // Only resizes matter here, since the host's children have no layout and are placed by hand;
  // every event is still passed on.
  if (event->type() == QEvent::Resize) {
    if (watched == _sheetHost) _placeSheet();
    if (watched == _codeRowHost)
      _codeRow->setGeometry(_codeRow->x(), 0, _codeRowHost->width(), _codeRowHost->height());
  }
  return Screen::eventFilter(watched, event);
}

void SignInScreen::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // The dark backdrop fills the whole screen, and the dots sit at fixed fractions of its size, so
  // they move as it resizes.
  p.fillRect(rect(), AppColors::darkBackground());
  // Three small decorative dots.
  const qreal w = width(), h = height();
  painting::drawGlowDot(p, QPointF(w * 0.14, h * 0.07), 6, AppColors::accent(), 0.8, 10);
  painting::drawGlowDot(p, QPointF(w * 0.86, h * 0.11), 4, Qt::white, 0.5, 8);
  painting::drawGlowDot(p, QPointF(w * 0.78, h * 0.21), 5, AppColors::accent(), 0.45, 8);
}
