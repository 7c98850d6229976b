#include "screens/home_screen.h"

#include "models/profile_snapshot.h"
#include "models/profile_state.h"
#include "screens/screen_routes.h"
#include "screens/widgets/app_bottom_nav.h"
#include "screens/widgets/app_colors.h"
#include "services/api_service.h"
#include "ui/app_fonts.h"
#include "ui/centered_max_width.h"
#include "ui/material_icons.h"
#include "ui/modal_route.h"
#include "ui/painted_button.h"
#include "ui/painting.h"
#include "ui/screen_stack.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTime>
#include <QVBoxLayout>

#include <qcoro/qcoronetworkreply.h>

namespace {

const QString kAmber = QStringLiteral("#FFC107");

// A 40 × 40 tile that answers a tap (or Space and Enter when focused); what it shows is painted by
// `paint`.
class Tile : public PaintedButton {
 public:
  Tile(std::function<void(QPainter &, const QRectF &)> paint, std::function<void()> onTap,
       QWidget *parent)
      : PaintedButton(parent), _paint(std::move(paint)), _onTap(std::move(onTap)) {
    // Room for the glow around the 40 × 40 face.
    setFixedSize(40 + 2 * kRoom, 40 + 2 * kRoom);
    connect(this, &QAbstractButton::clicked, this, [this] {
      if (_onTap) _onTap();
    });
  }
  static constexpr int kRoom = 10;

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paint(p, QRectF(kRoom, kRoom, 40, 40));
    paintFocusRing(p, QRectF(rect()).adjusted(kRoom, kRoom, -kRoom, -kRoom), 12);
  }

 private:
  std::function<void(QPainter &, const QRectF &)> _paint;
  std::function<void()> _onTap;
};

}  // namespace

HomeScreen::HomeScreen(const QString &name, QWidget *parent) : Screen(parent), _name(name) {
  setObjectName(QStringLiteral("HomeScreen"));
  AppFonts::ensureLoaded();

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab goes straight to the controls; the area still scrolls to the one that has focus.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  auto *page = new QWidget;
  page->setAutoFillBackground(false);
  auto *pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(0, 16, 0, 0);
  pageLayout->setSpacing(0);

  // Header: wordmark, bell and avatar; greeting and welcome line below.
  _header = new QWidget;
  _header->setObjectName(QStringLiteral("homeHeader"));
  auto *headerLayout = new QVBoxLayout(_header);
  headerLayout->setContentsMargins(20 - Tile::kRoom, 0, 20 - Tile::kRoom, 0);
  headerLayout->setSpacing(0);
  auto *topRow = new QHBoxLayout;
  topRow->setSpacing(0);
  auto *wordmark = new QLabel(_header);
  wordmark->setObjectName(QStringLiteral("wordmark"));
  wordmark->setTextFormat(Qt::RichText);
  wordmark->setFont(AppFonts::sans(22, QFont::Black, 3));
  wordmark->setStyleSheet(QStringLiteral("color: #111827; background: transparent;"));
  wordmark->setText(QStringLiteral("VEXAL<span style=\"color:%1\">.</span>").arg(kAmber));
  wordmark->setAccessibleName(QStringLiteral("VEXAL"));
  topRow->addSpacing(Tile::kRoom);
  topRow->addWidget(wordmark);
  topRow->addStretch();

  auto *bell = new Tile(
      [](QPainter &p, const QRectF &r) {
        painting::drawCard(p, r, 12, Qt::white, AppColors::border(), 1);
        MaterialIcons::paint(p, r, MaterialIcons::notificationsNone, AppColors::text(), 22);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(AppColors::accent());
        p.drawEllipse(QRectF(r.right() - 13, r.top() + 7, 7, 7));
      },
      [this]() { _openNotifications(); }, _header);
  bell->setObjectName(QStringLiteral("bellTile"));
  bell->setAccessibleName(QStringLiteral("Notifications"));
  topRow->addWidget(bell);
  topRow->addSpacing(10 - 2 * Tile::kRoom);

  auto *avatar = new Tile(
      [this](QPainter &p, const QRectF &r) {
        painting::drawCard(p, r, 12, AppColors::accent(), Qt::transparent, 0,
                           AppColors::accentShadow(12, 4));
        if (!_photo.isNull()) {
          p.save();
          p.setClipPath(painting::roundedRect(r, 12));
          p.drawPixmap(r.toRect(),
                       _photo.scaled(r.size().toSize() * devicePixelRatioF(),
                                     Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
          p.restore();
          return;
        }
        p.setFont(AppFonts::sans(16, QFont::ExtraBold));
        p.setPen(AppColors::text());
        p.drawText(r, Qt::AlignCenter, ProfileState::notifier().value().initial());
      },
      [this]() { _openAccountDrawer(); }, _header);
  avatar->setObjectName(QStringLiteral("avatarTile"));
  avatar->setAccessibleName(QStringLiteral("Account"));
  _avatar = avatar;
  topRow->addWidget(avatar);
  headerLayout->addLayout(topRow);
  headerLayout->addSpacing(14);

  _greeting = new QLabel(_header);
  _greeting->setObjectName(QStringLiteral("greeting"));
  _greeting->setFont(AppFonts::sans(11, QFont::ExtraBold, 2));
  _greeting->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kAmber));
  _greeting->setContentsMargins(Tile::kRoom, 0, 0, 0);
  headerLayout->addWidget(_greeting);
  headerLayout->addSpacing(6);
  _welcome = new QLabel(_header);
  _welcome->setObjectName(QStringLiteral("welcome"));
  _welcome->setTextFormat(Qt::RichText);
  _welcome->setFont(AppFonts::sans(28, QFont::ExtraBold, -0.5));
  _welcome->setStyleSheet(QStringLiteral("color: #111827; background: transparent;"));
  _welcome->setContentsMargins(Tile::kRoom, 0, 0, 0);
  headerLayout->addWidget(_welcome);

  pageLayout->addWidget(new CenteredMaxWidth(_header, 760));
  pageLayout->addSpacing(120);
  pageLayout->addStretch(1);
  scroll->setWidget(page);
  // The scroll area turns the background of its content on; the screen's own shows through.
  page->setAutoFillBackground(false);
  layout->addWidget(scroll, 1);

  // The centre button stays inactive until a Google account is connected; connecting one and
  // starting the studio come with the studio's own screens.
  auto *centre = new Tile(
      [](QPainter &p, const QRectF &r) {
        const QRectF face = r.adjusted(-7, -7, 7, 7);
        painting::drawCard(p, face, 18, AppColors::inactiveFill());
        MaterialIcons::paint(p, face, MaterialIcons::add, AppColors::hint(), 28);
      },
      {}, nullptr);
  centre->setObjectName(QStringLiteral("centreButton"));
  centre->setAccessibleName(QStringLiteral("Start VEXAL Studio"));
  centre->setFixedSize(54 + 2 * Tile::kRoom, 54 + 2 * Tile::kRoom);
  centre->setCursor(Qt::ArrowCursor);
  _bottomNav = new AppBottomNav(AppNavTab::home, centre, {}, this);
  layout->addWidget(_bottomNav);

  connect(&ProfileState::notifier(), &ProfileNotifier::changed, this,
          &HomeScreen::_onProfileChanged);
  ProfileState::seed(name);
  _onProfileChanged();
  _loadProfileSnapshot();
}

QString HomeScreen::_getGreeting(int hour) {
  if (hour < 12) return QStringLiteral("GOOD MORNING");
  if (hour < 17) return QStringLiteral("GOOD AFTERNOON");
  return QStringLiteral("GOOD EVENING");
}

int HomeScreen::noticeBottomInset() const { return _bottomNav ? _bottomNav->height() : 0; }

void HomeScreen::_onProfileChanged() {
  const ProfileSnapshot &snapshot = ProfileState::notifier().value();
  const std::optional<QString> first = snapshot.effectiveFirstName();
  const QString shown = (first && !first->isEmpty()) ? *first : QStringLiteral("user");
  _welcome->setText(QStringLiteral("Welcome,<br>") + shown.toHtmlEscaped() +
                    QStringLiteral("<span style=\"color:%1\">.</span>").arg(kAmber));
  const QString url = snapshot.profilePhotoUrl.value_or(QString());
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
  auto *network = new QNetworkAccessManager(this);
  QNetworkReply *reply = network->get(QNetworkRequest(QUrl(url)));
  reply->setParent(this);
  co_await reply;
  if (!self) co_return;
  QPixmap photo;
  // A photo that cannot be loaded leaves the initial in place.
  if (reply->error() == QNetworkReply::NoError && photo.loadFromData(reply->readAll()) &&
      url == _photoUrl) {
    _photo = photo;
    _avatar->update();
  }
  reply->deleteLater();
  network->deleteLater();
}

void HomeScreen::_openNotifications() {
  ScreenStack *s = stack();
  if (!s) return;
  if (Screen *screen = ScreenRoutes::notifications()) s->push(screen);
}

void HomeScreen::_openAccountDrawer() {
  QWidget *drawer = ScreenRoutes::accountDrawer(_name);
  if (!drawer) return;
  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::drawer;
  ModalRoute::open(this, drawer, options);
}

void HomeScreen::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), AppColors::lightBackground());
  // The greeting follows the local clock each time the header is drawn.
  const QString greeting = _getGreeting(QTime::currentTime().hour());
  if (_greeting->text() != greeting) _greeting->setText(greeting);
}
