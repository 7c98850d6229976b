/*
 * Builds the account side drawer: a header with avatar, name and email, then link tiles, and at
 * the bottom sign-out and a footer. The header reads the shared ProfileState snapshot. The
 * constructor seeds that snapshot with the name it was given, renders once, then fetches the
 * profile, whose arrival re-renders through the changed signal. A photo loads asynchronously
 * whenever its URL changes, and stale loads are dropped. Tiles either close the enclosing modal
 * route and emit a request, or open an external page, showing a notice on failure.
 */
#include "screens/account/account_drawer.h"

#include "models/profile_state.h"
#include "platform/platform.h"
#include "platform/url_launcher.h"
#include "screens/widgets/account_icons.h"
#include "screens/widgets/account_text.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/drawer_tile.h"
#include "screens/widgets/network_image.h"
#include "services/api_service.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/floating_notice.h"
#include "ui/material_icons.h"
#include "ui/modal_route.h"
#include "ui/painting.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <deployment.h>

namespace {

const QColor kDivider(0xEE, 0xF0, 0xF3);

// A one-pixel line in the divider colour, hidden from assistive technology.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget *parent) : QWidget(parent) {
    setFixedHeight(1);
    a11y::hideDecoration(this);
  }

 protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kDivider); }
};

// The 48-pixel avatar: the photo when there is one, else the amber letter tile.
class DrawerAvatar : public QWidget {
 public:
  // Getters rather than values, so each paint reads the drawer's current photo and letter.
  DrawerAvatar(std::function<QImage()> photo, std::function<QString()> letter, QWidget *parent)
      : QWidget(parent), _photo(std::move(photo)), _letter(std::move(letter)) {
    setFixedSize(48, 48);
    a11y::hideDecoration(this);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    const QImage photo = _photo();
    // The photo is clipped to a radius-14 rounded square and cover-cropped at device pixels. At
    // ratio 2 the 48x48 widget asks for a 96x96 crop, and _crop keeps the result between paints.
    if (!photo.isNull()) {
      p.setClipPath(painting::roundedRect(r, 14));
      p.drawImage(r, _crop.of(photo, (r.size() * devicePixelRatioF()).toSize()));
      return;
    }
    painting::drawCard(p, r, 14, AppColors::accent());
    p.setFont(AppFonts::sans(20, QFont::ExtraBold));
    p.setPen(AppColors::text());
    p.drawText(r, Qt::AlignCenter, _letter());
  }

 private:
  std::function<QImage()> _photo;
  painting::CoverCropCache _crop;
  std::function<QString()> _letter;
};

}  // namespace

AccountDrawer::AccountDrawer(const QString &displayName, QWidget *parent)
    : QWidget(parent), _displayName(displayName) {
  setObjectName(QStringLiteral("accountDrawer"));
  setAccessibleName(QStringLiteral("Account"));
  // Styled background is off; paintEvent fills the drawer white instead.
  setAttribute(Qt::WA_StyledBackground, false);
  setFixedWidth(300);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *header = new QWidget(this);
  auto *headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(20, 16, 16, 24);
  headerRow->setSpacing(14);
  _avatar = new DrawerAvatar([this] { return _photo; }, [this] { return shownLetter(); }, header);
  headerRow->addWidget(_avatar);
  auto *names = new QVBoxLayout;
  names->setSpacing(2);
  _name = accountui::plainLabel(QString(), AppFonts::sans(16, QFont::Bold),
                                QStringLiteral("#111827"), header);
  _name->setObjectName(QStringLiteral("drawerName"));
  // A minimum width of 1 lets a long name shrink instead of widening the header; _onProfileChanged
  // elides it to 200 px.
  _name->setMinimumWidth(1);
  names->addWidget(_name);
  _email = accountui::plainLabel(QString(), AppFonts::sans(12), QStringLiteral("#6B7280"), header);
  _email->setObjectName(QStringLiteral("drawerEmail"));
  names->addWidget(_email);
  headerRow->addLayout(names, 1);
  layout->addWidget(header);

  layout->addWidget(new Divider(this));
  layout->addSpacing(12);
  auto *section =
      accountui::plainLabel(QStringLiteral("ACCOUNT"), AppFonts::sans(10, QFont::ExtraBold, 2),
                            QStringLiteral("#FFC107"), this);
  section->setContentsMargins(20, 0, 20, 4);
  layout->addWidget(section);

  const QColor grey(0x6B, 0x72, 0x80);
  const QColor red(0xEF, 0x44, 0x44);
  auto *profile = new DrawerTile({MaterialIcons::personOutline, AppColors::accent()},
                                 QStringLiteral("My Profile"), this);
  profile->setObjectName(QStringLiteral("drawerProfile"));
  connect(profile, &QAbstractButton::clicked, this,
          [this] { _closeAndAnnounce(&AccountDrawer::profileRequested); });
  auto *terms =
      new DrawerTile({AccountIcons::description, grey}, QStringLiteral("Terms & Conditions"), this);
  terms->setObjectName(QStringLiteral("drawerTerms"));
  connect(terms, &QAbstractButton::clicked, this, [this] {
    _openExternal(QStringLiteral("/terms"), QStringLiteral("terms & conditions"));
  });
  auto *privacy =
      new DrawerTile({AccountIcons::privacyTip, grey}, QStringLiteral("Privacy Policy"), this);
  privacy->setObjectName(QStringLiteral("drawerPrivacy"));
  connect(privacy, &QAbstractButton::clicked, this,
          [this] { _openExternal(QStringLiteral("/privacy"), QStringLiteral("privacy policy")); });
  auto *remove = new DrawerTile({AccountIcons::deleteOutline, red, red},
                                QStringLiteral("Delete Account"), this);
  remove->setObjectName(QStringLiteral("drawerDelete"));
  connect(remove, &QAbstractButton::clicked, this,
          [this] { _closeAndAnnounce(&AccountDrawer::deleteAccountRequested); });
  // The tiles appear in this order below the section label.
  for (QWidget *tile : std::initializer_list<QWidget *>{profile, terms, privacy, remove})
    layout->addWidget(tile);

  // The stretch pushes sign-out and the footer to the bottom of the drawer.
  layout->addStretch(1);
  layout->addWidget(new Divider(this));
  _signOut =
      new DrawerTile({AccountIcons::logout, AppColors::hint()}, QStringLiteral("Sign Out"), this);
  _signOut->setObjectName(QStringLiteral("drawerSignOut"));
  connect(_signOut, &QAbstractButton::clicked, this, [this] { _handleSignOut(); });
  layout->addWidget(_signOut);
  auto *footer = accountui::plainLabel(QStringLiteral("VEXAL · Weaving the future of fashion"),
                                       AppFonts::sans(10, QFont::DemiBold, 1),
                                       QStringLiteral("#4B5563"), this);
  footer->setContentsMargins(20, 8, 20, 8);
  layout->addWidget(footer);

  connect(&ProfileState::notifier(), &ProfileNotifier::changed, this,
          [this] { _onProfileChanged(); });
  // The order matters: connect first, then seed so the first render has a name, render once, then
  // fetch.
  ProfileState::seed(_displayName);
  _onProfileChanged();
  _loadProfile();
}

QSize AccountDrawer::sizeHint() const { return QSize(300, QWidget::sizeHint().height()); }

void AccountDrawer::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), Qt::white); }

QString AccountDrawer::shownName() const {
  const QString name = ProfileState::notifier().value().displayName();
  if (!name.isEmpty()) return name;
  if (!_displayName.isEmpty()) return _displayName;
  // Used only when both the profile's name and the given name are empty.
  return QStringLiteral("VEXAL member");
}

QString AccountDrawer::shownLetter() const {
  const QString initial = ProfileState::notifier().value().initial();
  // "U" from the profile counts as no initial. The given name's first character is then
  // uppercased, so " ana " shows "A"; an empty name shows "U".
  if (initial != QLatin1String("U")) return initial;
  // No name in the profile: the name the home screen knew, else "U".
  const QString trimmed = _displayName.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("U") : trimmed.left(1).toUpper();
}

QString AccountDrawer::shownEmail() const {
  // A hidden email label, which means an empty address, counts as no email.
  return _email->isHidden() ? QString() : _email->text();
}

void AccountDrawer::_onProfileChanged() {
  const ProfileSnapshot &snapshot = ProfileState::notifier().value();
  // The visible text is elided at 200 px, while the accessible name keeps the full name.
  _name->setText(_name->fontMetrics().elidedText(shownName(), Qt::ElideRight, 200));
  _name->setAccessibleName(shownName());
  const QString email = snapshot.email.value_or(QString());
  _email->setText(email);
  _email->setVisible(!email.isEmpty());
  const QString url = snapshot.profilePhotoUrl.value_or(QString());
  // Only a changed URL clears the photo and starts a load; the same URL keeps the loaded photo,
  // and an empty one leaves the letter.
  if (url != _photoUrl) {
    _photoUrl = url;
    _photo = QImage();
    if (!url.isEmpty()) _loadPhoto(url);
  }
  _avatar->update();
}

QCoro::Task<> AccountDrawer::_loadPhoto(QString url) {
  QPointer<AccountDrawer> self(this);
  const QImage photo = co_await loadNetworkImage(this, QUrl(url));
  // A photo that cannot be loaded leaves the letter in place.
  if (!self || url != _photoUrl) co_return;
  _photo = photo;
  _avatar->update();
}

QCoro::Task<> AccountDrawer::_loadProfile() {
  QPointer<AccountDrawer> self(this);
  const ApiResult result = co_await ApiService::getProfile();
  // A failed fetch leaves the seeded name in place; a success updates ProfileState, which calls
  // _onProfileChanged.
  if (!self || !result.success) co_return;
  ProfileState::updateFromUserJson(result.data.toObject().value(QStringLiteral("user")).toObject());
}

QCoro::Task<> AccountDrawer::_openExternal(QString path, QString what) {
  QPointer<AccountDrawer> self(this);
  const QUrl url(QString(deployment::serviceWebUrl) + path);
  bool opened = false;
  // An exception from the launcher counts as not opened.
  try {
    opened = co_await Platform::urlLauncher().launch(url);
  } catch (const std::exception &) {
    opened = false;
  }
  // A notice shows only on failure and only while the drawer still exists.
  if (opened || !self) co_return;
  FloatingNotice::Options notice;
  notice.background = QColor(0xEF, 0x44, 0x44);
  notice.radius = 10;
  FloatingNotice::show(this, QStringLiteral("Could not open ") + what, notice);
}

void AccountDrawer::_closeAndAnnounce(void (AccountDrawer::*announcement)()) {
  // The route closes first, when the drawer sits in one, then the chosen signal is emitted through
  // its member pointer.
  if (ModalRoute *route = ModalRoute::of(this)) route->close();
  emit(this->*announcement)();
}

void AccountDrawer::_handleSignOut() {
  // Further clicks are ignored; nothing here resets the flag, so the signal is emitted at most
  // once per drawer.
  if (_signingOut) return;
  _signingOut = true;
  _signOut->setLabel(QStringLiteral("Signing out…"));
  _signOut->setBusy(true);
  emit signOutRequested();
}
