/*
 * Shows a short notice as a child of a window, centred near its bottom edge and lifted above the
 * inset that the window's visible top screen asks for. The notice fades in, then dismisses itself
 * after `durationMs` or when clicked, fades out and deletes itself. `show` replaces the notice
 * already showing: the old one is hidden, queued for deletion and marked leaving, so `current`
 * skips it. Resize events of the window are filtered so the notice is placed again. `_place` sizes
 * the notice from `_contentSize`, which wraps the text to the width.
 */
#include "ui/floating_notice.h"

#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/box_shadow.h"
#include "ui/material_icons.h"
#include "ui/painting.h"
#include "ui/screen.h"
#include "ui/screen_stack.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr int kSideMargin = 16;
constexpr int kBottomMargin = 16;
constexpr int kMaxWidth = 640;
constexpr int kPadH = 16;
constexpr int kPadV = 14;
constexpr int kIconSize = 20;
constexpr int kIconGap = 10;
constexpr int kFadeMs = 150;
const char *kNoticeName = "FloatingNotice";

QFont noticeFont() { return AppFonts::sans(14, QFont::Medium); }

int bottomInsetFor(QWidget *window) {
  // The window's screen stack: its top screen says how much room its bottom bar needs.
  auto stacks = window->findChildren<ScreenStack *>();
  // findChildren searches recursively but never returns the window itself, so a window that is
  // itself a stack is put first.
  if (auto *self = qobject_cast<ScreenStack *>(window)) stacks.prepend(self);
  for (ScreenStack *stack : stacks)
    if (stack->isVisible() && stack->top()) return stack->top()->noticeBottomInset();
  return 0;
}

}  // namespace

FloatingNotice::FloatingNotice(QWidget *window, const QString &text, const Options &options)
    : QWidget(window), _text(text), _options(options) {
  setObjectName(QLatin1String(kNoticeName));
  setAttribute(Qt::WA_TranslucentBackground);
  // Lets eventFilter see the window's resizes and place the notice again.
  window->installEventFilter(this);
  // The geometry is set before the widget is shown, so the first paint already lands in the right
  // place.
  _place();
  QWidget::show();
  raise();
  // Read out as soon as it appears: the person may be anywhere on the screen.
  a11y::announce(this, text);

  auto *fade = new QVariantAnimation(this);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setDuration(kFadeMs);
  connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _opacity = v.toReal();
    update();
  });
  // `_fade` is a QPointer; the animation deletes itself when it stops, and the pointer then reads
  // null.
  _fade = fade;
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  // A negative duration is clamped to 0, which dismisses the notice on the next turn of the event
  // loop, fading out from whatever opacity it has reached.
  QTimer::singleShot(std::max(0, options.durationMs), this, &FloatingNotice::dismiss);
}

FloatingNotice *FloatingNotice::show(QWidget *context, const QString &text,
                                     const Options &options) {
  QWidget *window = context->window();
  if (FloatingNotice *old = current(window)) {
    old->hide();
    old->deleteLater();
    // The old notice stays a child until deleteLater runs; `_leaving` keeps `current` from
    // returning it in the meantime.
    old->_leaving = true;
  }
  return new FloatingNotice(window, text, options);
}

FloatingNotice *FloatingNotice::current(const QWidget *context) {
  if (!context) return nullptr;
  const QWidget *window = context->window();
  const auto notices =
      window->findChildren<FloatingNotice *>(QString(), Qt::FindDirectChildrenOnly);
  // The last child added is the newest, so the search walks backwards and takes the first notice
  // that is not leaving.
  for (auto it = notices.crbegin(); it != notices.crend(); ++it)
    if (!(*it)->_leaving) return *it;
  return nullptr;
}

void FloatingNotice::dismiss() {
  // A second call, such as the timer firing after a click, does nothing.
  if (_leaving) return;
  _leaving = true;
  auto *fade = new QVariantAnimation(this);
  // Starting from the current opacity means a dismiss during the fade-in carries on from there
  // without a jump.
  fade->setStartValue(_opacity);
  fade->setEndValue(0.0);
  fade->setDuration(kFadeMs);
  connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    _opacity = v.toReal();
    update();
  });
  // The widget deletes itself once the fade-out ends, and the pending single-shot timer goes with
  // it.
  connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize FloatingNotice::_contentSize(int maxWidth) const {
  const int iconPart = _options.icon ? kIconSize + kIconGap : 0;
  const QFontMetricsF fm(noticeFont());
  // For example, 640 wide with an icon leaves 640 − 32 − 30 = 578 for the text.
  const int textWidth = maxWidth - 2 * kPadH - iconPart;
  const QRectF bounds =
      fm.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap | Qt::AlignLeft, _text);
  // A text 17.3 tall rounds up to 18; with an icon the height becomes 20, and the padding makes it
  // 48.
  const int h = std::max<int>(std::ceil(bounds.height()), _options.icon ? kIconSize : 0);
  return QSize(maxWidth, h + 2 * kPadV);
}

void FloatingNotice::_place() {
  QWidget *window = parentWidget();
  if (!window) return;
  // A window 400 wide gives min(640, 368) = 368, and one 1000 wide gives 640.
  const int width = std::min(kMaxWidth, window->width() - 2 * kSideMargin);
  const QSize size = _contentSize(width);
  const int bottom = window->height() - kBottomMargin - bottomInsetFor(window);
  setGeometry((window->width() - width) / 2, bottom - size.height(), size.width(), size.height());
}

void FloatingNotice::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(_opacity);
  p.setPen(Qt::NoPen);
  p.setBrush(_options.background);
  p.drawPath(painting::roundedRect(rect(), _options.radius));
  QRectF content = QRectF(rect()).adjusted(kPadH, kPadV, -kPadH, -kPadV);
  if (_options.icon) {
    MaterialIcons::paint(
        p, QRectF(content.left(), content.center().y() - kIconSize / 2.0, kIconSize, kIconSize),
        *_options.icon, _options.foreground, kIconSize);
    // The text starts after the icon and the gap, matching the width that _contentSize measured.
    content.setLeft(content.left() + kIconSize + kIconGap);
  }
  p.setFont(noticeFont());
  p.setPen(_options.foreground);
  p.drawText(content, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, _text);
}

void FloatingNotice::mousePressEvent(QMouseEvent *) { dismiss(); }

bool FloatingNotice::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
  // Returns false so the window still handles its own resize.
  return false;
}
