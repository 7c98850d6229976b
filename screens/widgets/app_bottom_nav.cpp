/*
 * Builds a four-slot bottom bar: three painted NavItem entries plus a centre widget, which is
 * either the caller's or a placeholder that asks for home. _layoutEntries positions the slots by
 * hand on show, resize and layout requests, centring each in an equal share of the width between
 * the responsive paddings. Entry taps go through _tap, which turns them into tabRequested or
 * currentHomeTapped. The bar paints a white top-rounded panel below kShadowRoom so that its shadow
 * can rise above it.
 */
#include "screens/widgets/app_bottom_nav.h"

#include "screens/widgets/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/material_icons.h"
#include "ui/painted_button.h"
#include "ui/painting.h"
#include "ui/responsive.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Room above the bar for its upward shadow.
constexpr int kShadowRoom = 12;
constexpr int kVerticalPadding = 10;
// Height of every slot row and of NavItem; with the shadow room and padding, the bar's hint is 12
// + 2×10 + 56 = 88 pixels tall.
constexpr int kSlotHeight = 56;

// One entry: icon, the active dot, the label; the whole area answers a tap.
class NavItem : public PaintedButton {
 public:
  NavItem(char16_t icon, const QString &label, bool active, std::function<void()> onTap,
          QWidget *parent)
      : PaintedButton(parent),
        _icon(icon),
        _label(label),
        _active(active),
        _onTap(std::move(onTap)) {
    setObjectName(label);
    setAccessibleName(label);
    if (active) setAccessibleDescription(QStringLiteral("Current page"));
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (_onTap) _onTap();
    });
  }
  bool isActive() const { return _active; }
  QSize sizeHint() const override {
    const QFontMetrics fm(labelFont());
    return QSize(std::max(22, fm.horizontalAdvance(_label)) + 16, kSlotHeight);
  }

 protected:
  QFont labelFont() const { return AppFonts::sans(10, _active ? QFont::Bold : QFont::Medium, 0.3); }
  // Stacked from the top: the 22-pixel icon at 6, the 4-pixel dot at 30 (active entry only), then
  // the 14-pixel label at 37, ending at 51 inside the 56-pixel slot.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = _active ? AppColors::text() : AppColors::hint();
    const qreal cx = width() / 2.0;
    qreal y = 6;
    MaterialIcons::paint(p, QRectF(cx - 11, y, 22, 22), _icon, color, 22);
    y += 22 + 2;
    if (_active) {
      p.setPen(Qt::NoPen);
      p.setBrush(AppColors::accent());
      p.drawEllipse(QRectF(cx - 2, y, 4, 4));
    }
    y += 4 + 3;
    p.setFont(labelFont());
    p.setPen(color);
    p.drawText(QRectF(0, y, width(), 14), Qt::AlignHCenter | Qt::AlignTop, _label);
    paintFocusRing(p, QRectF(rect()).adjusted(4, 4, -4, -4), 10);
  }

 private:
  char16_t _icon;
  QString _label;
  bool _active;
  std::function<void()> _onTap;
};

// The default centre button: back to the first screen.
class PlaceholderFab : public PaintedButton {
 public:
  explicit PlaceholderFab(AppBottomNav *parent) : PaintedButton(parent) {
    setObjectName(QStringLiteral("PlaceholderFab"));
    setAccessibleName(QStringLiteral("Home"));
    // A 54-pixel face plus 14 on every side for its glow: 82 square.
    setFixedSize(54 + 2 * 14, 54 + 2 * 14);
    // Emits directly rather than through _tap, so it asks for home even when home is already
    // current.
    connect(this, &QAbstractButton::clicked, this,
            [parent] { emit parent->tabRequested(AppNavTab::home); });
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QRectF r(14, 14, 54, 54);
    painting::drawCard(p, r, 18, AppColors::accent(), Qt::transparent, 0,
                       AppColors::accentShadow(16, 6));
    MaterialIcons::paint(p, r, MaterialIcons::add, AppColors::text(), 28);
    paintFocusRing(p, r, 18);
  }
};

}  // namespace

AppBottomNav::AppBottomNav(AppNavTab current, QWidget *centre, QWidget *parent)
    : QWidget(parent), _current(current) {
  setObjectName(QStringLiteral("AppBottomNav"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _slots.append(new NavItem(
      MaterialIcons::gridView, QStringLiteral("Home"), current == AppNavTab::home,
      [this] { _tap(AppNavTab::home); }, this));
  _slots.append(new NavItem(
      MaterialIcons::photoLibrary, QStringLiteral("Library"), current == AppNavTab::library,
      [this] { _tap(AppNavTab::library); }, this));
  _centre = centre ? centre : new PlaceholderFab(this);
  _centre->setParent(this);
  _slots.append(_centre);
  _slots.append(new NavItem(
      MaterialIcons::notificationsNone, QStringLiteral("Alerts"), current == AppNavTab::alerts,
      [this] { _tap(AppNavTab::alerts); }, this));
}

int AppBottomNav::horizontalPaddingFor(const QSize &windowSize) {
  if (!Responsive::isTablet(windowSize)) return 8;
  const int centred = (windowSize.width() - 760) / 2;
  // For example, a tablet window 1000 wide gives 120; one 770 wide gives 5, so 8 is used.
  return centred > 8 ? centred : 8;
}

QSize AppBottomNav::sizeHint() const {
  return QSize(360, kShadowRoom + 2 * kVerticalPadding + kSlotHeight);
}

void AppBottomNav::_tap(AppNavTab tab) {
  // Tapping the current library or alerts entry does nothing; with current set to none, every
  // entry asks for its tab.
  if (tab != _current)
    emit tabRequested(tab);
  else if (tab == AppNavTab::home)
    emit currentHomeTapped();
}

void AppBottomNav::_layoutEntries() {
  const int padding = horizontalPaddingFor(Responsive::windowSize(this));
  const int top = kShadowRoom + kVerticalPadding;
  const int inner = std::max(0, width() - 2 * padding);
  // Equal room around each entry: each gets a quarter and sits centred in it.
  const int n = int(_slots.size());
  for (int i = 0; i < n; ++i) {
    QWidget *slot = _slots[i];
    // A widget with no valid size hint keeps its current size.
    const QSize hint = slot->sizeHint().isValid() ? slot->sizeHint() : slot->size();
    // Example: width 400 and padding 8 leave 384, so four 96-pixel cells. The 82-pixel placeholder
    // sits 7 pixels into its cell and, being taller than the slot, starts 13 pixels above the row,
    // at y 9.
    const qreal cellLeft = padding + inner * i / qreal(n);
    const qreal cellWidth = inner / qreal(n);
    const int w = std::min<int>(hint.width(), int(cellWidth));
    const int h = hint.height();
    slot->setGeometry(int(cellLeft + (cellWidth - w) / 2), top + (kSlotHeight - h) / 2, w, h);
  }
}

void AppBottomNav::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF bar(0, kShadowRoom, width(), height() - kShadowRoom);
  painting::drawShadow(p, bar, 22, AppColors::cardShadow(-2, 14), true);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(painting::topRoundedRect(bar, 22));
  // The 1-pixel line along the top follows the rounded corners down to where they end.
  const QRectF edge = bar.adjusted(0.5, 0.5, -0.5, 0);
  QPainterPath line;
  line.moveTo(edge.left(), edge.top() + 22);
  line.arcTo(QRectF(edge.left(), edge.top(), 44, 44), 180, -90);
  line.lineTo(edge.right() - 22, edge.top());
  line.arcTo(QRectF(edge.right() - 44, edge.top(), 44, 44), 90, -90);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(AppColors::border(), 1));
  p.drawPath(line);
}

void AppBottomNav::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _layoutEntries();
}

bool AppBottomNav::event(QEvent *event) {
  // Slots are not in a QLayout, so this redoes their placement when the bar is first shown and
  // whenever a child's size-hint change posts a layout request.
  if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) _layoutEntries();
  return QWidget::event(event);
}
