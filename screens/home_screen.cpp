/*
 * Builds the home screen. One page scrolls through a header, the studio card and the showcase, a
 * second page holds the studio surface, and a bottom bar carries a centre tile that starts the
 * studio. The constructor starts coroutines that fetch the studio address and the Google sign-in
 * address, read the saved sign-in cookies and load the profile. Each coroutine holds a QPointer,
 * so an answer that arrives after the screen is gone changes nothing. The Google status decides
 * whether the connect button shows and whether the centre tile is active, and it is read again on
 * resume and on every return from the studio. Profile changes arrive through ProfileState's
 * notifier and repaint the welcome line and the avatar.
 */
#include "screens/home_screen.h"

#include "models/profile_snapshot.h"
#include "models/profile_state.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/web/browser_profile.h"
#include "screens/widgets/network_image.h"
#include "screens/widgets/app_bottom_nav.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/showcase_card_stack.h"
#include "services/api_service.h"
#include "services/session.h"
#include "studio/config/studio_hosts.h"
#include "studio/surface/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "ui/app_fonts.h"
#include "ui/centered_max_width.h"
#include "ui/floating_notice.h"
#include "ui/material_icons.h"
#include "ui/painted_button.h"
#include "ui/painting.h"
#include "ui/responsive.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkCookie>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace {

const QString kAmber = QStringLiteral("#FFC107");

// Every HomeScreen shares one Timing, held in a function-local static that exists from first use.
// The constructor copies showcaseAutoplay out of it, so setTiming only affects screens built after
// the call.
HomeScreen::Timing &timingStore() {
  static HomeScreen::Timing t;
  return t;
}

void log(const QString &line) { console::line(QStringLiteral("HomeScreen - ") + line); }

// An address for the console: without its query, which may carry keys.
QString loggable(const QString &url) {
  // Keeps the scheme, host and path. The query, the fragment and any user name or password are
  // removed before the address reaches the console.
  return QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

// The log can show three outcomes: no answer at all, an answer without an address, or the address
// with its query removed.
QString describe(const std::optional<UrlSetting> &answer) {
  if (!answer) return QStringLiteral("none");
  return answer->url ? QStringLiteral("url=") + loggable(*answer->url) : QStringLiteral("no url");
}

// The cookies a Google sign-in leaves on the account sign-in site.
bool isGoogleSignInCookie(const QByteArray &name) {
  return name == "SID" || name == "SSID" || name == "OSID" || name == "__Secure-3PSID";
}

// A tile that answers a tap (or Space and Enter when focused); what it shows is painted by
// `paint` into its face, with `room` around the face for a glow.
class Tile : public PaintedButton {
 public:
  Tile(QSize face, std::function<void(QPainter &, const QRectF &)> paint,
       std::function<void()> onTap, QWidget *parent)
      : PaintedButton(parent), _face(face), _paint(std::move(paint)), _onTap(std::move(onTap)) {
    // The widget is the face plus kRoom on every side, so a 40 by 40 face makes a 60 by 60 button.
    // Layouts that place tiles subtract kRoom so the faces line up with their neighbours.
    setFixedSize(face.width() + 2 * kRoom, face.height() + 2 * kRoom);
    connect(this, &QAbstractButton::clicked, this, [this] {
      // setTapAction can replace the action with an empty function, and a click is then ignored.
      if (_onTap) _onTap();
    });
  }
  static constexpr int kRoom = 10;
  void setTapAction(std::function<void()> onTap) { _onTap = std::move(onTap); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face(QPointF(kRoom, kRoom), QSizeF(_face));
    _paint(p, face);
    // The ring is given the face rather than the whole widget, so it follows the painted tile and
    // not the glow room around it.
    paintFocusRing(p, face, 12);
  }

 private:
  QSize _face;
  std::function<void(QPainter &, const QRectF &)> _paint;
  std::function<void()> _onTap;
};

// Google's four-colour "G", drawn in `r`.
void paintGoogleLogo(QPainter &p, const QRectF &r) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The pen is a fifth of the width, and the ring is inset by half a pen so the stroke stays
  // inside r. drawArc takes sixteenths of a degree, which is why the angles are multiplied by 16;
  // angles start at three o'clock and run anticlockwise.
  const qreal stroke = r.width() * 0.2;
  const QRectF ring = r.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  auto arc = [&](const QColor &c, qreal from, qreal span) {
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring, int(from * 16), int(span * 16));
  };
  arc(QColor(0xEA, 0x43, 0x35), 40, 100);  // red, top
  arc(QColor(0xFB, 0xBC, 0x05), 140, 80);  // yellow, left
  arc(QColor(0x34, 0xA8, 0x53), 220, 95);  // green, bottom
  arc(QColor(0x42, 0x85, 0xF4), 315, 45);  // blue, lower right
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x42, 0x85, 0xF4));
  // The blue bar runs from the centre to the right edge at the ring's stroke width and forms the
  // G's crossbar.
  p.drawRect(QRectF(r.center().x(), r.center().y() - stroke / 2, r.width() / 2, stroke));
  p.restore();
}

// The studio card's two buttons: amber with a glow, or white with an amber border; an icon
// painted before the label. Height 50, corners 14.
class CardButton : public QAbstractButton {
 public:
  enum class Style { accent, outline };
  CardButton(const QString &label, Style style,
             std::function<void(QPainter &, const QRectF &)> icon, QWidget *parent)
      : QAbstractButton(parent), _style(style), _icon(std::move(icon)) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is the 50 face plus kGlow above and below, which leaves room for the accent
    // shadow.
    setFixedHeight(kHeight + 2 * kGlow);
  }
  static constexpr int kHeight = 50;
  static constexpr int kGlow = 10;
  QSize sizeHint() const override { return QSize(260, kHeight + 2 * kGlow); }

 protected:
  // Only presses inside the face count, so a tap on the glow band above or below it does nothing.
  bool hitButton(const QPoint &pos) const override { return face().contains(pos); }
  QRectF face() const { return QRectF(rect()).adjusted(0, kGlow, 0, -kGlow); }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f = face();
    // A press darkens the accent fill or tints the outline fill. Only the accent style casts a
    // shadow.
    if (_style == Style::accent) {
      painting::drawCard(p, f, 14, isDown() ? AppColors::accent().darker(108) : AppColors::accent(),
                         Qt::transparent, 0, AppColors::accentShadow(16, 6));
    } else {
      painting::drawCard(p, f, 14, isDown() ? QColor(0xFF, 0xF8, 0xE1) : Qt::white,
                         AppColors::accent(), 1.5);
    }
    // Focus shows as a thin dark outline 2 inside the face, with corner 12 so it follows the
    // face's corner of 14.
    if (hasFocus()) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(0x11, 0x18, 0x27, 0x55), 1.5));
      p.drawPath(painting::roundedRect(f.adjusted(2, 2, -2, -2), 12));
    }
    const QFont font = AppFonts::sans(15, QFont::ExtraBold, 0.2);
    const QFontMetricsF fm(font);
    const qreal textWidth = fm.horizontalAdvance(text());
    // The icon and the label are centred as one group: 20 of icon, 10 of gap, then the text. With
    // a text 200 wide, the group is 230 wide and starts 115 left of the face's centre.
    const qreal total = 20 + 10 + textWidth;
    const qreal left = f.center().x() - total / 2;
    _icon(p, QRectF(left, f.center().y() - 10, 20, 20));
    p.setFont(font);
    p.setPen(AppColors::text());
    p.drawText(QRectF(left + 30, f.top(), textWidth + 2, f.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  Style _style;
  std::function<void(QPainter &, const QRectF &)> _icon;
};

// The small tag over the studio card's title: a sparkle and "AI IMAGE STUDIO".
class StudioTag : public QWidget {
 public:
  explicit StudioTag(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("studioTag"));
    // The size is fixed to the hint, so the tag keeps its own width in the card's layout.
    setFixedSize(sizeHint());
  }
  static QFont font() { return AppFonts::sans(10, QFont::ExtraBold, 1.4); }
  QSize sizeHint() const override {
    // The width is 10 of padding, the 14 sparkle, 6 of gap, the text's advance and 12 on the
    // right. The paint event starts the text at 30, which is 10 + 14 + 6.
    return QSize(int(10 + 14 + 6 + QFontMetricsF(font()).horizontalAdvance(text()) + 12), 26);
  }
  static QString text() { return QStringLiteral("AI IMAGE STUDIO"); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    painting::drawCard(p, QRectF(rect()), 13, QColor(0xFF, 0xF6, 0xDB));
    MaterialIcons::paint(p, QRectF(10, 6, 14, 14), MaterialIcons::autoAwesome,
                         QColor(0xB4, 0x53, 0x09), 14);
    p.setFont(font());
    p.setPen(QColor(0xB4, 0x53, 0x09));
    p.drawText(QRectF(30, 0, width() - 30, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
};

// A white card, rounded 22, with a light grey border and a soft shadow, around its layout.
class WhiteCard : public QWidget {
 public:
  using QWidget::QWidget;
  static constexpr int kShadowRoom = 18;

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card body stops kShadowRoom above the widget's bottom and leaves that band for the
    // shadow. The studio card's layout adds the same amount to its bottom margin.
    painting::drawCard(p, QRectF(rect()).adjusted(0, 0, 0, -kShadowRoom), 22, Qt::white,
                       AppColors::border(), 1, AppColors::cardShadow(8, 24));
  }
};

// Text colour through the palette: a style sheet per label would put the whole page under the
// style sheet engine, which made the first layout and paint of home several times slower.
void setTextColour(QLabel *label, const QColor &colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

QLabel *textLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setFont(font);
  setTextColour(label, colour);
  return label;
}

}  // namespace

void HomeScreen::setTiming(const Timing &timing) { timingStore() = timing; }
HomeScreen::Timing HomeScreen::timing() { return timingStore(); }

QString HomeScreen::studioUnavailableNotice() {
  return QStringLiteral("The studio is not available yet. Try again in a moment.");
}

HomeScreen::HomeScreen(const QString &name, Session &session, QWidget *parent)
    : Screen(parent),
      _name(name),
      _session(&session),
      _googleLoginUrl(StudioHosts::current().googleAccountsOrigin) {
  setObjectName(QStringLiteral("HomeScreen"));
  AppFonts::ensureLoaded();

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  _pages = new QStackedWidget(this);
  _pages->setObjectName(QStringLiteral("homePages"));

  auto *scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("homeContent"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab goes straight to the controls; the area still scrolls to the one that has focus.
  scroll->setFocusPolicy(Qt::NoFocus);
  // The viewport and the page both stop filling their backgrounds, so the lightBackground painted
  // in paintEvent shows through.
  scroll->viewport()->setAutoFillBackground(false);
  auto *page = new QWidget;
  auto *pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 16, 0, 0);
  pageLayout->setSpacing(0);
  pageLayout->addWidget(new CenteredMaxWidth(_buildHeader(), 760));
  pageLayout->addSpacing(22);
  pageLayout->addWidget(new CenteredMaxWidth(_buildStudioCard(), 760));
  pageLayout->addSpacing(16);
  pageLayout->addWidget(new CenteredMaxWidth(_buildShowcase(), 760));
  pageLayout->addSpacing(120);
  pageLayout->addStretch(1);
  scroll->setWidget(page);
  // The scroll area turns the background of its content on; the screen's own shows through.
  page->setAutoFillBackground(false);
  _pages->addWidget(scroll);

  // The studio's page stays empty until the studio is first opened.
  _studioPage = new QWidget;
  _studioPage->setObjectName(QStringLiteral("studioPage"));
  auto *studioLayout = new QVBoxLayout(_studioPage);
  studioLayout->setContentsMargins(0, 0, 0, 0);
  // Page 0 is the scroll area and page 1 is the studio. _pageIndex, _setPage and
  // centreButtonActive all depend on this order.
  _pages->addWidget(_studioPage);
  layout->addWidget(_pages, 1);

  auto *centre = new Tile(
      QSize(54, 54),
      [this](QPainter &p, const QRectF &r) {
        // The tile is active only when Google is connected and the home page is showing. Otherwise
        // it is painted grey, and a tap does nothing.
        if (centreButtonActive()) {
          painting::drawCard(p, r, 18, AppColors::accent(), Qt::transparent, 0,
                             AppColors::accentShadow(16, 6));
          MaterialIcons::paint(p, r, MaterialIcons::add, AppColors::text(), 28);
        } else {
          painting::drawCard(p, r, 18, AppColors::inactiveFill());
          MaterialIcons::paint(p, r, MaterialIcons::add, AppColors::hint(), 28);
        }
      },
      [this] {
        if (centreButtonActive()) _openWebView();
      },
      nullptr);
  centre->setObjectName(QStringLiteral("centreButton"));
  centre->setAccessibleName(QStringLiteral("Start VEXAL Studio"));
  _centre = centre;
  // The centre tile is created without a parent and passed to the bottom bar, which places it.
  _bottomNav = new AppBottomNav(AppNavTab::home, centre, this);
  layout->addWidget(_bottomNav);
  _refreshGoogleWidgets();

  connect(&ProfileState::notifier(), &ProfileNotifier::changed, this,
          &HomeScreen::_onProfileChanged);
  // Tapping the home tab while the studio page is showing returns to home, and that also rechecks
  // the Google status.
  connect(_bottomNav, &AppBottomNav::currentHomeTapped, this, [this] {
    if (_pageIndex == 1) _backToHome();
  });

  // In this order: lifecycle, the seeded profile, the session checks, the fetches, the Google
  // status and the profile load. The fetches run side by side.
  try {
    connect(&Platform::lifecycle(), &AppLifecycle::stateChanged, this, &HomeScreen::_onLifecycle);
  } catch (const FacilityMissing &) {
    // No lifecycle notifications on this platform: the Google status is checked on the way back
    // from the studio and from the web app screen only.
  }
  // The profile is seeded and _onProfileChanged is then called directly, so the welcome line and
  // the initial show the name before the profile fetch answers.
  ProfileState::seed(name);
  _onProfileChanged();
  // The destructor balances this with stopWatching.
  _session->watch();
  // Each of these calls starts a coroutine that runs up to its first await and then returns. The
  // constructor does not wait for any of them.
  _fetchWebViewUrl();
  _fetchGoogleLoginUrl();
  _checkGoogleLoginStatus();
  _loadProfileSnapshot();
}

HomeScreen::~HomeScreen() {
  if (_session) _session->stopWatching();
  // The lifecycle connection ends with this object.
}

QWidget *HomeScreen::_buildHeader() {
  _header = new QWidget;
  _header->setObjectName(QStringLiteral("homeHeader"));
  auto *headerLayout = new QVBoxLayout(_header);
  // The side margins are 20 minus kRoom, so the tiles' faces, not their glow room, sit 20 from the
  // edge. The wordmark and the labels get kRoom back as padding.
  headerLayout->setContentsMargins(20 - Tile::kRoom, 0, 20 - Tile::kRoom, 0);
  headerLayout->setSpacing(0);
  auto *topRow = new QHBoxLayout;
  topRow->setSpacing(0);
  auto *wordmark = new QLabel(_header);
  wordmark->setObjectName(QStringLiteral("wordmark"));
  wordmark->setTextFormat(Qt::RichText);
  wordmark->setFont(AppFonts::sans(22, QFont::Black, 3));
  setTextColour(wordmark, AppColors::text());
  wordmark->setText(QStringLiteral("VEXAL<span style=\"color:%1\">.</span>").arg(kAmber));
  wordmark->setAccessibleName(QStringLiteral("VEXAL"));
  topRow->addSpacing(Tile::kRoom);
  topRow->addWidget(wordmark);
  topRow->addStretch();

  auto *bell = new Tile(
      QSize(40, 40),
      [](QPainter &p, const QRectF &r) {
        painting::drawCard(p, r, 12, Qt::white, AppColors::border(), 1);
        MaterialIcons::paint(p, r, MaterialIcons::notificationsNone, AppColors::text(), 22);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(AppColors::accent());
        p.drawEllipse(QRectF(r.right() - 13, r.top() + 7, 7, 7));
      },
      [this]() { emit notificationsRequested(); }, _header);
  bell->setObjectName(QStringLiteral("bellTile"));
  bell->setAccessibleName(QStringLiteral("Notifications"));
  topRow->addWidget(bell);
  // The spacing is 10 - 2 * 10 = -10. With 10 of room on each tile, the bell's face and the
  // avatar's face end up 10 apart.
  topRow->addSpacing(10 - 2 * Tile::kRoom);

  auto *avatar = new Tile(
      QSize(40, 40),
      [this](QPainter &p, const QRectF &r) {
        painting::drawCard(p, r, 12, AppColors::accent(), Qt::transparent, 0,
                           AppColors::accentShadow(12, 4));
        // A loaded photo replaces the initial. It is clipped to the tile's rounded corners and
        // drawn from the whole pixmap into the face.
        if (!_photo.isNull()) {
          p.save();
          p.setClipPath(painting::roundedRect(r, 12));
          p.setRenderHint(QPainter::SmoothPixmapTransform);
          p.drawPixmap(r, _photo, QRectF(_photo.rect()));
          p.restore();
          return;
        }
        p.setFont(AppFonts::sans(16, QFont::ExtraBold));
        p.setPen(AppColors::text());
        p.drawText(r, Qt::AlignCenter, _initial);
      },
      [this]() { emit accountDrawerRequested(_name); }, _header);
  avatar->setObjectName(QStringLiteral("avatarTile"));
  avatar->setAccessibleName(QStringLiteral("Account"));
  _avatar = avatar;
  topRow->addWidget(avatar);
  headerLayout->addLayout(topRow);
  headerLayout->addSpacing(14);

  _greeting = new QLabel(_header);
  _greeting->setObjectName(QStringLiteral("greeting"));
  _greeting->setFont(AppFonts::sans(11, QFont::ExtraBold, 2));
  setTextColour(_greeting, QColor(kAmber));
  _greeting->setContentsMargins(Tile::kRoom, 0, 0, 0);
  // The greeting is set once here, and paintEvent keeps it matched to the clock after that.
  _greeting->setText(_getGreeting(QTime::currentTime().hour()));
  headerLayout->addWidget(_greeting);
  headerLayout->addSpacing(6);
  _welcome = new QLabel(_header);
  _welcome->setObjectName(QStringLiteral("welcome"));
  _welcome->setTextFormat(Qt::RichText);
  _welcome->setFont(AppFonts::sans(28, QFont::ExtraBold, -0.5));
  setTextColour(_welcome, AppColors::text());
  _welcome->setContentsMargins(Tile::kRoom, 0, 0, 0);
  headerLayout->addWidget(_welcome);
  return _header;
}

QWidget *HomeScreen::_buildStudioCard() {
  auto *outer = new QWidget;
  auto *outerLayout = new QVBoxLayout(outer);
  outerLayout->setContentsMargins(20, 0, 20, 0);
  auto *card = new WhiteCard(outer);
  card->setObjectName(QStringLiteral("studioCard"));
  outerLayout->addWidget(card);
  auto *layout = new QVBoxLayout(card);
  // The bottom margin is 20 + 18 - 10 = 28: the shadow band below the card, less the glow that the
  // last button already carries.
  layout->setContentsMargins(20, 20, 20, 20 + WhiteCard::kShadowRoom - CardButton::kGlow);
  layout->setSpacing(0);
  layout->addWidget(new StudioTag(card), 0, Qt::AlignLeft);
  layout->addSpacing(14);
  auto *title = textLabel(QStringLiteral("What will you\ncreate today?"),
                          AppFonts::sans(24, QFont::ExtraBold, -0.4), AppColors::text(), card);
  title->setObjectName(QStringLiteral("studioTitle"));
  layout->addWidget(title);
  layout->addSpacing(8);
  auto *text = textLabel(QStringLiteral("Turn your ideas into AI-generated images — from a text "
                                        "prompt or a reference photo."),
                         AppFonts::sans(14, QFont::Medium), AppColors::secondaryText(), card);
  text->setWordWrap(true);
  layout->addWidget(text);
  // The gap is 18 - 10 = 8, because the first button's glow band adds another 10 above its face.
  layout->addSpacing(18 - CardButton::kGlow);

  auto *start = new CardButton(
      QStringLiteral("Start VEXAL Studio"), CardButton::Style::accent,
      [](QPainter &p, const QRectF &r) {
        MaterialIcons::paint(p, r, MaterialIcons::bolt, AppColors::text(), 20);
      },
      card);
  start->setObjectName(QStringLiteral("startStudioButton"));
  connect(start, &QAbstractButton::clicked, this, [this] { _openWebView(); });
  layout->addWidget(start);

  auto *connectGoogle = new CardButton(QStringLiteral("Connect Google account"),
                                       CardButton::Style::outline, paintGoogleLogo, card);
  connectGoogle->setObjectName(QStringLiteral("connectGoogleButton"));
  connect(connectGoogle, &QAbstractButton::clicked, this, [this] { _openGoogleLoginWebView(); });
  layout->addWidget(connectGoogle);
  // The button is kept so _refreshGoogleWidgets can show or hide it.
  _connectButton = connectGoogle;
  return outer;
}

QWidget *HomeScreen::_buildShowcase() {
  auto *section = new QWidget;
  section->setObjectName(QStringLiteral("showcaseSection"));
  auto *layout = new QVBoxLayout(section);
  layout->setContentsMargins(20, 0, 20, 0);
  layout->setSpacing(0);
  auto *kicker = textLabel(QStringLiteral("SHOWCASE"), AppFonts::sans(11, QFont::ExtraBold, 2),
                           QColor(kAmber), section);
  layout->addWidget(kicker);
  layout->addSpacing(6);
  auto *title = new QLabel(section);
  title->setTextFormat(Qt::RichText);
  title->setFont(AppFonts::sans(22, QFont::ExtraBold, -0.3));
  setTextColour(title, AppColors::text());
  title->setText(QStringLiteral("Made with vexal<span style=\"color:%1\">.</span>").arg(kAmber));
  layout->addWidget(title);
  layout->addSpacing(4);
  auto *hint = textLabel(QString(), AppFonts::sans(13, QFont::Medium), AppColors::hint(), section);
  hint->setObjectName(QStringLiteral("showcaseHint"));
  layout->addWidget(hint);
  _showcase = new ShowcaseCardStack(timing().showcaseAutoplay, section);
  layout->addWidget(_showcase);
  // The hint follows the window class, as the stack itself does.
  class HintFollower : public QObject {
   public:
    // The follower is parented to the section, so it is destroyed with the section. It watches the
    // section's events through the filter.
    HintFollower(QLabel *hint, QWidget *section) : QObject(section), _hint(hint) {
      section->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        _hint->setText(Responsive::isTablet(_hint)
                           ? QStringLiteral("Swipe to browse the deck.")
                           : QStringLiteral("Tap a card to flip the deck."));
      // Returning false passes the resize and show events on to the section.
      return false;
    }

   private:
    QLabel *_hint;
  };
  new HintFollower(hint, section);
  return section;
}

QString HomeScreen::_getGreeting(int hour) {
  // Hours 0 to 11 give morning, 12 to 16 afternoon and 17 to 23 evening. For example, 16 gives
  // afternoon and 17 gives evening.
  if (hour < 12) return QStringLiteral("GOOD MORNING");
  if (hour < 17) return QStringLiteral("GOOD AFTERNOON");
  return QStringLiteral("GOOD EVENING");
}

// The inset is zero until the bottom bar exists.
int HomeScreen::noticeBottomInset() const { return _bottomNav ? _bottomNav->height() : 0; }

bool HomeScreen::centreButtonActive() const { return _googleConnected && _pageIndex == 0; }

bool HomeScreen::handleBackRequest() {
  // On the home page the back request is accepted. On the studio page it is refused, and the
  // screen returns to home instead.
  if (_pageIndex == 0) return true;
  // The studio acts on the refused request too (its menu or side panel), then the page leaves.
  if (_studio && _studio->shell()) _studio->shell()->actOnRefusedBack();
  _backToHome();
  return false;
}

void HomeScreen::_setPage(int index) {
  _pageIndex = index;
  // The studio is told it is active only on page 1. The centre tile repaints because its active
  // state depends on the page.
  if (_studio) _studio->setActive(index == 1);
  _pages->setCurrentIndex(index);
  _centre->update();
}

void HomeScreen::_refreshGoogleWidgets() {
  // The button shows only after a check has answered and found no sign-in. A failed check leaves
  // _googleConnected unchanged, so the button then follows the earlier value.
  _connectButton->setVisible(_googleChecked && !_googleConnected);
  _centre->update();
}

QCoro::Task<> HomeScreen::_fetchWebViewUrl() {
  QPointer<HomeScreen> self(this);
  // The flag is set before the await, so _openWebView, which calls this function and then reads
  // the flag, can tell that a request is in flight.
  _fetchingUrl = true;
  const std::optional<UrlSetting> answer = co_await ApiService::getWebViewUrl();
  log(QStringLiteral("WebView URL: ") + describe(answer));
  // The answer is logged even when the screen is gone, but fields are touched only while it still
  // exists.
  if (!self) co_return;
  // An answer without an address keeps whatever address is already held.
  if (answer && answer->url) _webViewUrl = *answer->url;
  _urlFetched = true;
  _fetchingUrl = false;
  // The signal wakes any press waiting in _openWebView, whether or not an address arrived.
  emit webViewUrlFetchEnded();
}

QCoro::Task<> HomeScreen::_fetchGoogleLoginUrl() {
  QPointer<HomeScreen> self(this);
  const std::optional<UrlSetting> answer = co_await ApiService::getGoogleLoginUrl();
  log(QStringLiteral("Google login URL: ") + describe(answer));
  if (!self) co_return;
  // Without an answer, _googleLoginUrl keeps the accounts origin from StudioHosts that the
  // constructor gave it.
  if (answer && answer->url) _googleLoginUrl = *answer->url;
}

QCoro::Task<> HomeScreen::_checkGoogleLoginStatus() {
  QPointer<HomeScreen> self(this);
  // The account sign-in site's secure origin: its secure cookies count too.
  QUrl origin(StudioHosts::current().googleAccountsOrigin);
  origin.setScheme(QStringLiteral("https"));
  bool connected = false;
  QString error;
  try {
    const QList<QNetworkCookie> cookies = co_await web::BrowserProfile::savedCookiesFor(origin);
    // The user counts as connected when any saved cookie for that origin has one of the sign-in
    // names. The cookies' values and expiry are not checked.
    connected = std::any_of(cookies.cbegin(), cookies.cend(),
                            [](const QNetworkCookie &c) { return isGoogleSignInCookie(c.name()); });
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  // A failed read marks the check as done but leaves _googleConnected as it was.
  if (!error.isEmpty()) {
    console::line(QStringLiteral("Error checking Google login status: ") + error);
    if (!self) co_return;
    _googleChecked = true;
    _refreshGoogleWidgets();
    co_return;
  }
  if (!self) co_return;
  _googleConnected = connected;
  _googleChecked = true;
  _refreshGoogleWidgets();
  console::line(QStringLiteral("Google Login Status: ") +
                (connected ? QStringLiteral("true") : QStringLiteral("false")));
}

QCoro::Task<> HomeScreen::_openWebView() {
  QPointer<HomeScreen> self(this);
  // No address yet: a press asks again, unless a request is on its way already (its answer is the
  // next try, and a later press uses it).
  if (_startWaiting) co_return;  // an earlier press goes on once the answer is there
  // With no address and no request running, a new fetch starts. If it is still running after the
  // call, this press waits for webViewUrlFetchEnded, and meanwhile _startWaiting makes further
  // presses return at once.
  if (_webViewUrl.isEmpty() && !_fetchingUrl) {
    _fetchWebViewUrl();
    if (_fetchingUrl) {
      _startWaiting = true;
      co_await qCoro(this, &HomeScreen::webViewUrlFetchEnded);
      if (!self) co_return;
      _startWaiting = false;
    }
  }
  // If the address is still empty after the wait, or the press came while another request was
  // running, a two-second notice shows and nothing opens.
  if (_webViewUrl.isEmpty()) {
    FloatingNotice::Options notice;
    notice.background = AppColors::warningOrange();
    notice.durationMs = 2000;
    notice.radius = 10;
    FloatingNotice::show(this, studioUnavailableNotice(), notice);
    co_return;
  }
  // An ended session is reported by the session itself; the studio then stays closed.
  if (!_session) co_return;
  // The session is checked only after the address is known. An invalid or expired session, or a
  // screen destroyed during the check, stops the open here.
  const bool valid = co_await _session->check();
  if (!self || !valid || !_session || _session->hasExpired()) co_return;
  log(QStringLiteral("Opening the studio: ") + loggable(_webViewUrl));
  _studioCreated = true;
  // The surface is built on the first open only and then kept, so later opens just switch to page
  // 1. It is given ApiService::getToken.
  if (!_studio) {
    _studio = new StudioSurface(_webViewUrl, true, &ApiService::getToken, _studioPage);
    connect(_studio->controller(), &StudioController::keptPicturesShowRequested, this,
            &HomeScreen::keptPicturesShowRequested);
    _studioPage->layout()->addWidget(_studio);
  }
  _setPage(1);
}

void HomeScreen::_backToHome() {
  _setPage(0);
  // The user may have signed in to Google inside the studio.
  _checkGoogleLoginStatus();
}

void HomeScreen::_openGoogleLoginWebView() {
  // When no sign-in address was fetched, the accounts origin is used instead.
  emit googleConnectRequested(
      _googleLoginUrl.isEmpty() ? StudioHosts::current().googleAccountsOrigin : _googleLoginUrl);
}

void HomeScreen::_onLifecycle(AppLifecycle::State state) {
  // Only a return to the foreground (resumed) triggers a recheck; other lifecycle states are
  // ignored.
  if (state != AppLifecycle::State::resumed) return;
  _checkGoogleLoginStatus();
}

void HomeScreen::_onProfileChanged() {
  const ProfileSnapshot &snapshot = ProfileState::notifier().value();
  const std::optional<QString> first = snapshot.effectiveFirstName();
  // An absent or empty first name is shown as "user". The name is HTML-escaped because the label
  // renders rich text.
  const QString shown = (first && !first->isEmpty()) ? *first : QStringLiteral("user");
  _welcome->setText(QStringLiteral("Welcome,<br>") + shown.toHtmlEscaped() +
                    QStringLiteral("<span style=\"color:%1\">.</span>").arg(kAmber));
  _initial = snapshot.initial();
  const QString url = snapshot.profilePhotoUrl.value_or(QString());
  // Only a changed address drops the old photo and starts a new load. The same address keeps the
  // current pixmap, and an empty one leaves the initial showing.
  if (url != _photoUrl) {
    _photoUrl = url;
    _photo = QPixmap();
    if (!url.isEmpty()) _loadAvatarPhoto(url);
  }
  _avatar->update();
}

QCoro::Task<> HomeScreen::_loadProfileSnapshot() {
  QPointer<HomeScreen> self(this);
  const ApiResult result = co_await ApiService::getProfile();
  if (!self || !result.success) co_return;
  const QJsonObject user =
      result.data.toObject().value(QStringLiteral("user")).toObject();  // {} when absent
  ProfileState::updateFromUserJson(user);
}

QCoro::Task<> HomeScreen::_loadAvatarPhoto(QString url) {
  QPointer<HomeScreen> self(this);
  const QImage photo = co_await loadNetworkImage(this, QUrl(url));
  // A photo that cannot be loaded leaves the initial in place.
  if (!self || photo.isNull() || url != _photoUrl) co_return;
  // Cropped to fill the square tile, never squeezed into it.
  const qreal dpr = devicePixelRatioF();
  // The crop is made in device pixels, for example 80 by 80 at a ratio of 2, and is then tagged
  // with that ratio so it paints as 40 by 40 logical pixels.
  _photo = QPixmap::fromImage(painting::coverCrop(photo, QSize(40, 40) * dpr));
  _photo.setDevicePixelRatio(dpr);
  _avatar->update();
}

void HomeScreen::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), AppColors::lightBackground());
  // While the studio page is showing, only the background is painted.
  if (_pageIndex != 0) return;
  // The greeting follows the local clock each time the header is drawn.
  const QString greeting = _getGreeting(QTime::currentTime().hour());
  if (_greeting->text() != greeting) _greeting->setText(greeting);
}
