/*
 * Builds the inbox screen: a header with back, refresh and mark-all controls above a stacked body
 * that shows either a spinner or a scrolling column of notification cards. The screen's state is
 * _items, _loading and _markingAll, and each change to them is followed by _redraw, which rebuilds
 * the whole list from _items rather than updating cards one by one. _load, _onTapItem and
 * _markAllRead are coroutines that set state, await the service, then check a QPointer guard
 * before touching the screen again, since the screen may be destroyed during the wait. Card taps,
 * the refresh button, F5 and the wheel pull in eventFilter all lead into these coroutines.
 */
#include "screens/notifications/notifications_screen.h"

#include "screens/widgets/account_icons.h"
#include "screens/widgets/account_text.h"
#include "screens/widgets/app_bottom_nav.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/spinner.h"
#include "screens/widgets/square_icon_button.h"
#include "services/api_service.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/centered_max_width.h"
#include "ui/material_icons.h"
#include "ui/painted_button.h"
#include "ui/painting.h"
#include "ui/screen_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Page indices of _body; the constructor inserts the spinner page and the scroll area at exactly
// these positions, so this order must match the insertWidget calls.
enum BodyPage { kSpinner, kList };
// Wheel travel at the top of the list that counts as a pull (three notches).
constexpr int kPullAngle = 360;

// One notification: tinted icon tile, bold title with the time at the far right, the body below.
class NotificationCard : public PaintedButton {
 public:
  // The object name carries the item id, so each card can be found by id. The accessible
  // description starts with "Unread. " only for unread items and appends the time after a space
  // only when there is one.
  NotificationCard(const NotificationItem &item, QWidget *parent)
      : PaintedButton(parent), _item(item) {
    setObjectName(QStringLiteral("notification-%1").arg(item.id));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(item.title);
    setAccessibleDescription((item.unread ? QStringLiteral("Unread. ") : QString()) + item.body +
                             (item.timeAgo.isEmpty() ? QString() : u' ' + item.timeAgo));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  const NotificationItem &item() const { return _item; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    return int(
        std::max<qreal>(14 + 40 + 14, 14 + 20 + 4 + _bodyHeight(w - 14 - 40 - 12 - 14) + 14));
  }
  QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

 protected:
  // The card pins its own height to heightForWidth of its current width, so the body never clips
  // when the list's width changes; setting it only when it differs keeps one resize from setting
  // the same height again.
  void resizeEvent(QResizeEvent *) override {
    const int h = heightForWidth(width());
    if (h != height()) setFixedHeight(h);
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The face is inset by 0.75 on every side so the 1.5-wide unread border falls wholly inside
    // the widget instead of being cut at its edge.
    const QRectF face = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painting::drawCard(p, face, 16, Qt::white,
                       _item.unread ? AppColors::accent() : AppColors::border(),
                       _item.unread ? 1.5 : 1);
    const QRectF tile(14, 14, 40, 40);
    QColor tint = _item.color;
    // The tile is filled with the icon's own colour at 14% opacity, so each kind of notification
    // gets its own pale background behind its glyph.
    tint.setAlphaF(0.14);
    painting::drawCard(p, tile, 12, tint);
    MaterialIcons::paint(p, tile, _item.icon, _item.color, 22);
    const qreal left = tile.right() + 12;
    const qreal right = width() - 14;
    const QFont timeFont = AppFonts::sans(11, QFont::Medium);
    // The time is measured first and right-aligned at the right margin; the title gets the room
    // left minus an 8-pixel gap and is elided with an ellipsis, so a long title never runs under
    // the time.
    const qreal timeWidth = QFontMetricsF(timeFont).horizontalAdvance(_item.timeAgo);
    p.setFont(timeFont);
    p.setPen(AppColors::hint());
    p.drawText(QRectF(right - timeWidth, 14, timeWidth + 1, 20), Qt::AlignVCenter, _item.timeAgo);
    const QFont titleFont = AppFonts::sans(14, QFont::Bold);
    p.setFont(titleFont);
    p.setPen(AppColors::text());
    const qreal titleWidth = right - left - timeWidth - 8;
    p.drawText(QRectF(left, 14, titleWidth, 20), Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(_item.title, Qt::ElideRight, int(titleWidth)));
    p.setFont(AppFonts::sans(13));
    p.setPen(AppColors::secondaryText());
    // The body's rectangle reaches down to the card's full height; the room it actually needs was
    // reserved by heightForWidth using the same font and wrap flag.
    p.drawText(QRectF(left, 14 + 20 + 4, right - left, height()), Qt::TextWordWrap, _item.body);
    paintFocusRing(p, face, 16);
  }

 private:
  // Measures the wrapped body with the same 13-point font paintEvent uses, so layout and painting
  // agree. The width is raised to at least 40 so a very narrow card still wraps to a finite
  // height, and the 10000 box is only an upper bound; an empty body takes no room at all.
  qreal _bodyHeight(int width) const {
    if (_item.body.isEmpty()) return 0;
    return QFontMetricsF(AppFonts::sans(13))
        .boundingRect(QRectF(0, 0, std::max(40, width), 10000), Qt::TextWordWrap, _item.body)
        .height();
  }
  NotificationItem _item;
};

}  // namespace

NotificationsScreen::NotificationsScreen(QWidget *parent) : Screen(parent) {
  setObjectName(QStringLiteral("notificationsScreen"));
  accountui::fillBackground(this, AppColors::lightBackground());

  auto *column = new QWidget;
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(20, 12, 20, 0);
  layout->setSpacing(14);

  auto *header = new QHBoxLayout;
  header->setSpacing(10);
  auto *back = new SquareIconButton(AccountIcons::arrowBack, QStringLiteral("Back"),
                                    SquareIconButton::Style::light, column);
  back->setObjectName(QStringLiteral("notificationsBack"));
  // Back pops only while this screen is on top of a stack with something beneath it, so a click on
  // the root screen, or one that arrives after another screen was pushed on top, does nothing.
  connect(back, &QAbstractButton::clicked, this, [this] {
    if (ScreenStack *s = stack(); s && s->top() == this && s->depth() > 1) s->pop();
  });
  header->addWidget(back);
  auto *titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(accountui::plainLabel(QStringLiteral("NOTIFICATIONS"),
                                          AppFonts::sans(10, QFont::ExtraBold, 2),
                                          QStringLiteral("#B45309"), column));
  titles->addWidget(accountui::plainLabel(QStringLiteral("Inbox"),
                                          AppFonts::sans(20, QFont::ExtraBold),
                                          QStringLiteral("#111827"), column));
  header->addLayout(titles, 1);
  auto *refresh = new SquareIconButton(AccountIcons::refresh, QStringLiteral("Refresh"),
                                       SquareIconButton::Style::light, column);
  refresh->setObjectName(QStringLiteral("notificationsRefresh"));
  connect(refresh, &QAbstractButton::clicked, this, [this] { _load(); });
  header->addWidget(refresh);
  auto *markAll = new QPushButton(QStringLiteral("Mark all read"), column);
  markAll->setObjectName(QStringLiteral("markAllRead"));
  markAll->setCursor(Qt::PointingHandCursor);
  markAll->setFont(AppFonts::sans(12, QFont::Bold));
  markAll->setStyleSheet(QStringLiteral(
      "QPushButton { color: #111827; background: white; border: 1px solid #E5E7EB;"
      " border-radius: 16px; padding: 8px 14px; } QPushButton:focus { border-color: #FFC107; }"));
  connect(markAll, &QPushButton::clicked, this, [this] { _markAllRead(); });
  // Kept so _redraw can swap the button for the small spinner while a mark-all request runs.
  _markAll = markAll;
  header->addWidget(markAll);
  auto *spinner = new Spinner(14, 2, AppColors::accent(), column);
  spinner->setObjectName(QStringLiteral("markAllSpinner"));
  spinner->hide();
  _markAllSpinner = spinner;
  header->addWidget(spinner);
  layout->addLayout(header);

  _body = new QStackedWidget(column);
  auto *loading = new QWidget;
  auto *loadingLayout = new QVBoxLayout(loading);
  auto *ring = new Spinner(22, 2.5, AppColors::accent(), loading);
  loadingLayout->addWidget(ring, 0, Qt::AlignCenter);
  _body->insertWidget(kSpinner, loading);
  _scroll = new QScrollArea;
  _scroll->setObjectName(QStringLiteral("notificationsList"));
  _scroll->setAccessibleName(QStringLiteral("Notifications"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: #F7F8FA; }"));
  _list = new QWidget;
  _listLayout = new QVBoxLayout(_list);
  _listLayout->setContentsMargins(0, 0, 0, 16);
  _listLayout->setSpacing(10);
  _scroll->setWidget(_list);
  // The filter sits on the viewport, which is what receives the wheel events that eventFilter
  // turns into a pull-to-refresh.
  _scroll->viewport()->installEventFilter(this);
  _body->insertWidget(kList, _scroll);
  layout->addWidget(_body, 1);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The column is held to at most 760 wide and centred, while the bottom navigation spans the full
  // width of the screen.
  outer->addWidget(new CenteredMaxWidth(column, 760), 1);
  auto *nav = new AppBottomNav(AppNavTab::alerts, nullptr, this);
  _bottomNav = nav;
  outer->addWidget(nav);
  auto *f5 = new QShortcut(QKeySequence::Refresh, this);
  connect(f5, &QShortcut::activated, this, [this] { _load(); });
  // The first _redraw shows the spinner page because _loading starts out true; _load then fetches
  // the inbox, and its task is started here without being awaited.
  _redraw();
  _load();
}

// Floating notices are lifted above the bottom navigation by its preferred height.
int NotificationsScreen::noticeBottomInset() const { return _bottomNav->sizeHint().height(); }

bool NotificationsScreen::eventFilter(QObject *watched, QEvent *event) {
  // Pulling down past the top of the list (the wheel turned upwards there) refreshes it, also
  // when the list is empty.
  if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
    // A wheel notch is 120 units of angleDelta, so three upward notches at the very top add up to
    // kPullAngle and start a load. A downward turn, or any turn away from the top, resets the
    // total. While a load runs the total keeps growing without effect, so the first upward notch
    // after it finishes loads again at once.
    const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
    if (dy > 0 && _scroll->verticalScrollBar()->value() == 0) {
      _pull += dy;
      if (_pull >= kPullAngle && !_loading) {
        _pull = 0;
        _load();
      }
    } else {
      _pull = 0;
    }
  }
  // The wheel event is never consumed here, so the scroll area still scrolls normally.
  return Screen::eventFilter(watched, event);
}

// Every call rebuilds the whole view from state: the button and spinner swap, the body page, and
// the entire card list. Old widgets are removed with deleteLater, so they live until control
// returns to the event loop rather than vanishing while a signal from one of them may still be
// running.
void NotificationsScreen::_redraw() {
  _markAll->setVisible(!_markingAll);
  _markAllSpinner->setVisible(_markingAll);
  _body->setCurrentIndex(_loading ? kSpinner : kList);
  // takeAt(0) empties the layout completely, the previous trailing stretch included; each layout
  // item is deleted at once and its widget later.
  while (QLayoutItem *old = _listLayout->takeAt(0)) {
    if (QWidget *w = old->widget()) w->deleteLater();
    delete old;
  }
  if (_items.isEmpty()) {
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("notificationsEmpty"));
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(0, 60, 0, 0);
    emptyLayout->setSpacing(8);
    auto *bell = accountui::plainLabel(QString(QChar(MaterialIcons::notificationsNone)),
                                       MaterialIcons::font(48), QStringLiteral("#9CA3AF"), empty);
    // The bell glyph is hidden from screen readers, which get the title and line below it instead.
    a11y::hideDecoration(bell);
    bell->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(bell);
    auto *title = accountui::plainLabel(QStringLiteral("No notifications yet"),
                                        AppFonts::sans(17, QFont::ExtraBold),
                                        QStringLiteral("#111827"), empty);
    title->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(title);
    auto *line = accountui::plainLabel(
        QStringLiteral("We'll let you know when something needs your attention."),
        AppFonts::sans(13), QStringLiteral("#6B7280"), empty);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    emptyLayout->addWidget(line);
    _listLayout->addWidget(empty);
  } else {
    for (const NotificationItem &item : std::as_const(_items)) {
      auto *card = new NotificationCard(item, _list);
      // Each card's click captures its own copy of the item, so the handler does not reach into
      // _items, which a later load replaces; the tap sees the item as it was when the card was
      // built.
      const NotificationItem copy = item;
      connect(card, &QAbstractButton::clicked, this, [this, copy] { _onTapItem(copy); });
      _listLayout->addWidget(card);
    }
  }
  // The closing stretch keeps a short list packed at the top instead of spread down the viewport.
  _listLayout->addStretch(1);
}

// Shows the spinner, waits for the service, then replaces _items wholesale. The QPointer check
// ends the coroutine if the screen was destroyed while it waited. There is no separate failure
// branch here: the list becomes whatever result.items contains.
QCoro::Task<> NotificationsScreen::_load() {
  QPointer<NotificationsScreen> self(this);
  _loading = true;
  _redraw();
  const ApiResult result = co_await ApiService::getNotifications();
  if (!self) co_return;
  QList<NotificationItem> items;
  int skipped = 0;
  for (const QJsonValue &value : result.items) {
    // An item without a numeric id could never be marked read: leave it out, keep the rest.
    if (auto item = NotificationItem::fromJson(value.toObject()))
      items.append(*item);
    else
      ++skipped;
  }
  // Both fields are replaced on each load, not added to: an answer of five values of which one
  // lacks a numeric id leaves four cards and skippedItems() returning 1.
  _items = items;
  _skipped = skipped;
  _loading = false;
  _redraw();
}

// Taps on read items do nothing. For an unread one the service is asked first, and the item turns
// read only after it answers true. It is matched by id rather than position, so the match still
// works if _items was reloaded during the wait; if the item is gone, only the redraw happens.
QCoro::Task<> NotificationsScreen::_onTapItem(NotificationItem item) {
  if (!item.unread) co_return;
  QPointer<NotificationsScreen> self(this);
  const bool marked = co_await ApiService::markNotificationRead(item.id);
  if (!self || !marked) co_return;
  for (NotificationItem &i : _items)
    if (i.id == item.id) i = i.copyWith();
  _redraw();
}

// Does nothing while a mark-all is already running or when no item is unread. The header shows a
// spinner in place of the button during the request. On failure the items stay as they were, and
// only the button comes back.
QCoro::Task<> NotificationsScreen::_markAllRead() {
  if (_markingAll) co_return;
  if (std::none_of(_items.begin(), _items.end(), [](const auto &i) { return i.unread; })) co_return;
  QPointer<NotificationsScreen> self(this);
  _markingAll = true;
  _redraw();
  const bool marked = co_await ApiService::markAllNotificationsRead();
  if (!self) co_return;
  if (marked)
    for (NotificationItem &i : _items) i = i.copyWith();
  _markingAll = false;
  _redraw();
}
