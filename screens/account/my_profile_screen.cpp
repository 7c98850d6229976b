/*
 * Builds the profile screen, which loads the signed-in user, lets first and last name and the
 * photo be changed, and saves them. A stacked widget shows a spinner page until _loadProfile
 * finishes, then the scrolled form. _loadProfile fills the fields, shows email and mobile
 * read-only, starts the network photo load and updates ProfileState. Photo state is split across
 * _pickedFile/_pickedImage, _removePhoto, _photoUrl and _networkPhoto; avatarShows chooses among
 * them, and ProfileAvatar reads the chosen image through a callback on each paint. _save sends the
 * trimmed names and the photo choice, applies the returned user, clears the pending photo and pops
 * the screen.
 */
#include "screens/account/my_profile_screen.h"

#include "models/profile_state.h"
#include "platform/file_picker.h"
#include "platform/image_picker.h"
#include "platform/platform.h"
#include "screens/account/photo_source_sheet.h"
#include "screens/account/picked_photo.h"
#include "screens/widgets/account_icons.h"
#include "screens/widgets/account_text.h"
#include "screens/widgets/app_colors.h"
#include "screens/widgets/flat_action_button.h"
#include "screens/widgets/network_image.h"
#include "screens/widgets/spinner.h"
#include "screens/widgets/square_icon_button.h"
#include "services/api_service.h"
#include "ui/accessibility.h"
#include "ui/app_fonts.h"
#include "ui/centered_max_width.h"
#include "ui/floating_notice.h"
#include "ui/material_icons.h"
#include "ui/modal_route.h"
#include "ui/painting.h"
#include "ui/screen_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Also used as the badge's ring colour, so the badge looks cut out of the page background.
const QColor kBackground(0xF7, 0xF8, 0xFA);

QLabel *fieldLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text.toUpper(), parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(AppFonts::sans(11, QFont::ExtraBold, 1.2));
  label->setStyleSheet(QStringLiteral("color: #6B7280; background: transparent;"));
  label->setContentsMargins(4, 0, 0, 8);
  return label;
}

// With an error both the resting and the focus border are red. Otherwise they are grey at rest and
// amber on focus.
QString fieldStyle(bool error) {
  const QString border = error ? QStringLiteral("#EF4444") : QStringLiteral("#E5E7EB");
  const QString focus = error ? QStringLiteral("#EF4444") : QStringLiteral("#FFC107");
  return QStringLiteral(
             "QLineEdit { background: white; color: #111827; border: 1px solid %1;"
             " border-radius: 12px; padding: 14px 16px; }"
             " QLineEdit:focus { border: 1.6px solid %2; }")
      .arg(border, focus);
}

QLineEdit *textField(const QString &hint, QWidget *parent) {
  auto *field = new QLineEdit(parent);
  field->setPlaceholderText(hint);
  field->setAccessibleName(hint);
  field->setFont(AppFonts::sans(15, QFont::DemiBold));
  field->setStyleSheet(fieldStyle(false));
  QPalette pal = field->palette();
  pal.setColor(QPalette::PlaceholderText, AppColors::hint());
  field->setPalette(pal);
  // No length limit here: a limit would cut a stored name that is longer on load, and save it cut.
  // The service judges the length and its refusal is shown.
  return field;
}

// A read-only value: icon, the value cut with an ellipsis, and a small lock.
class ReadOnlyField : public QWidget {
 public:
  // Fixed at 50 pixels high and never takes focus. The value is exposed through the accessible
  // description, since it is only painted, not held in a child widget.
  ReadOnlyField(char16_t icon, const QString &name, QWidget *parent)
      : QWidget(parent), _icon(icon) {
    setFixedHeight(50);
    setAccessibleName(name);
    setFocusPolicy(Qt::NoFocus);
  }
  void setValue(const QString &value) {
    _value = value;
    setAccessibleDescription(value);
    update();
  }
  QString value() const { return _value; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    painting::drawCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12,
                       AppColors::inactiveFill(), AppColors::border(), 1);
    MaterialIcons::paint(p, QRectF(14, 0, 18, height()), _icon, AppColors::secondaryText(), 18);
    MaterialIcons::paint(p, QRectF(width() - 14 - 14, 0, 14, height()), AccountIcons::lockOutline,
                         AppColors::hint(), 14);
    p.setFont(AppFonts::sans(15, QFont::DemiBold));
    p.setPen(AppColors::text());
    // The text starts after 14 margin + 18 icon + 12 gap = 44, and keeps 14 lock + 14 margin + 10
    // gap clear on the right. At width 300 that leaves 218 pixels, and longer values end in an
    // ellipsis.
    const QRectF text(14 + 18 + 12, 0, width() - (14 + 18 + 12) - 14 - 14 - 10, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(_value, Qt::ElideRight, int(text.width())));
  }

 private:
  char16_t _icon;
  QString _value;
};

// The 120-pixel round avatar with its camera badge.
class ProfileAvatar : public QWidget {
 public:
  ProfileAvatar(MyProfileScreen *screen, std::function<QImage()> image, QWidget *parent)
      : QWidget(parent), _screen(screen), _image(std::move(image)) {
    // 160 x 144 gives the 120-pixel circle room for its shadow and the badge. The circle sits at x
    // = (160 − 120) / 2 = 20, y = 4.
    setFixedSize(120 + 40, 120 + 24);
    a11y::hideDecoration(this);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle((width() - 120) / 2.0, 4, 120, 120);
    painting::drawShadow(p, circle, 60, AppColors::cardShadow(8, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(circle);
    const QRectF inner = circle.adjusted(3, 3, -3, -3);
    // The image is fetched on every paint, so it follows whatever avatarShows chooses at that
    // moment.
    const QImage image = _image();
    QPainterPath clip;
    clip.addEllipse(inner);
    if (!image.isNull()) {
      p.save();
      p.setClipPath(clip);
      // The cover crop is sized in device pixels, so the photo stays sharp on high-density
      // screens.
      p.drawImage(inner, _crop.of(image, (inner.size() * devicePixelRatioF()).toSize()));
      p.restore();
    } else {
      p.setBrush(AppColors::accent());
      p.drawEllipse(inner);
      p.setFont(AppFonts::sans(44, QFont::Black));
      p.setPen(AppColors::text());
      // With no image, the first letter of the typed first name is drawn on the accent fill.
      p.drawText(inner, Qt::AlignCenter, _screen->avatarLetter());
    }
    p.setPen(QPen(AppColors::accent(), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
  }

 private:
  MyProfileScreen *_screen;
  std::function<QImage()> _image;
  painting::CoverCropCache _crop;
};

// The amber camera badge over the avatar's lower right edge.
class CameraBadge : public PaintedButton {
 public:
  explicit CameraBadge(QWidget *parent) : PaintedButton(parent) {
    // A 38-pixel circle at (8, 4) inside a 54-pixel square leaves room for its shadow.
    setFixedSize(38 + 16, 38 + 16);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Change photo"));
    setToolTip(QStringLiteral("Change photo"));
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(8, 4, 38, 38);
    painting::drawShadow(p, circle, 19, AppColors::accentShadow(10, 4));
    p.setPen(QPen(kBackground, 3));
    p.setBrush(AppColors::accent());
    p.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
    MaterialIcons::paint(p, circle, AccountIcons::cameraAlt, AppColors::text(), 18);
    paintFocusRing(p, circle, 19);
  }
};

}  // namespace

MyProfileScreen::MyProfileScreen(QWidget *parent) : Screen(parent) {
  setObjectName(QStringLiteral("myProfileScreen"));
  accountui::fillBackground(this, kBackground);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *bar = new QHBoxLayout;
  bar->setContentsMargins(12, 10, 20, 10);
  bar->setSpacing(8);
  auto *back = new SquareIconButton(AccountIcons::arrowBack, QStringLiteral("Back"),
                                    SquareIconButton::Style::light, this);
  back->setObjectName(QStringLiteral("profileBack"));
  connect(back, &QAbstractButton::clicked, this, [this] {
    if (ScreenStack *s = stack(); s && s->top() == this && s->depth() > 1) s->pop();
  });
  bar->addWidget(back);
  auto *title = new QLabel(QStringLiteral("My Profile"), this);
  title->setFont(AppFonts::sans(18, QFont::ExtraBold));
  title->setStyleSheet(QStringLiteral("color: #111827; background: transparent;"));
  bar->addWidget(title, 1);
  layout->addLayout(bar);

  // Page 0 is the spinner and page 1 the form; _loadProfile switches to page 1 whether or not
  // loading succeeded.
  _pages = new QStackedWidget(this);
  auto *loading = new QWidget;
  auto *loadingLayout = new QVBoxLayout(loading);
  auto *ring = new Spinner(28, 3, AppColors::accent(), loading);
  ring->setObjectName(QStringLiteral("profileSpinner"));
  loadingLayout->addWidget(ring, 0, Qt::AlignCenter);
  _pages->addWidget(loading);

  auto *scroll = new QScrollArea;
  scroll->setAccessibleName(QStringLiteral("My Profile"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                     " { background: #F7F8FA; }"));
  scroll->setWidget(new CenteredMaxWidth(_buildForm(), 500));
  _pages->addWidget(scroll);
  layout->addWidget(_pages, 1);
  // The load runs on its own; the constructor does not wait for it.
  _loadProfile();
}

QWidget *MyProfileScreen::_buildForm() {
  auto *form = new QWidget;
  form->setObjectName(QStringLiteral("profileForm"));
  auto *layout = new QVBoxLayout(form);
  layout->setContentsMargins(20, 8, 20, 28);
  layout->setSpacing(0);

  auto *avatarBox = new QWidget(form);
  auto *avatarLayout = new QHBoxLayout(avatarBox);
  avatarLayout->setContentsMargins(0, 0, 0, 0);
  auto *avatar = new ProfileAvatar(
      this,
      [this]() -> QImage {
        // Returning an empty image makes ProfileAvatar draw the letter instead.
        switch (avatarShows()) {
          case AvatarShows::pickedFile:
            return _pickedImage;
          case AvatarShows::networkPhoto:
            return _networkPhoto;
          case AvatarShows::letter:
            return {};
        }
        return {};
      },
      avatarBox);
  _avatar = avatar;
  avatarLayout->addWidget(avatar, 0, Qt::AlignHCenter);
  auto *badge = new CameraBadge(avatar);
  badge->setObjectName(QStringLiteral("profileCameraBadge"));
  // Overlapping the circle's lower right edge by 2 pixels.
  badge->move(20 + 120 - 38 + 2 - 8, 4 + 120 - 38 + 2 - 4);
  connect(badge, &QAbstractButton::clicked, this, [this] { _pickPhoto(); });
  layout->addWidget(avatarBox);
  layout->addSpacing(28);

  layout->addWidget(fieldLabel(QStringLiteral("First name"), form));
  _firstName = textField(QStringLiteral("First name"), form);
  _firstName->setObjectName(QStringLiteral("profileFirstName"));
  layout->addWidget(_firstName);
  _firstNameError = new QLabel(form);
  _firstNameError->setObjectName(QStringLiteral("profileFirstNameError"));
  _firstNameError->setFont(AppFonts::sans(12, QFont::Medium));
  _firstNameError->setStyleSheet(QStringLiteral("color: #EF4444; background: transparent;"));
  _firstNameError->setContentsMargins(4, 6, 0, 0);
  _firstNameError->hide();
  a11y::markLive(_firstNameError);
  layout->addWidget(_firstNameError);
  // Typing repaints the avatar so its letter follows the first name. The error is rechecked only
  // while it is showing.
  connect(_firstName, &QLineEdit::textChanged, this, [this] {
    _avatar->update();
    if (!_firstNameError->isHidden()) _showFieldError(firstNameError());
  });
  // Enter moves from first to last name; Enter in last name saves.
  connect(_firstName, &QLineEdit::returnPressed, this, [this] { _lastName->setFocus(); });
  layout->addSpacing(16);

  layout->addWidget(fieldLabel(QStringLiteral("Last name"), form));
  _lastName = textField(QStringLiteral("Last name"), form);
  _lastName->setObjectName(QStringLiteral("profileLastName"));
  connect(_lastName, &QLineEdit::returnPressed, this, [this] { _save(); });
  layout->addWidget(_lastName);
  layout->addSpacing(16);

  layout->addWidget(fieldLabel(QStringLiteral("Email"), form));
  auto *email = new ReadOnlyField(AccountIcons::mailOutline, QStringLiteral("Email"), form);
  email->setObjectName(QStringLiteral("profileEmail"));
  layout->addWidget(email);
  layout->addSpacing(16);
  layout->addWidget(fieldLabel(QStringLiteral("Mobile number"), form));
  auto *mobile = new ReadOnlyField(AccountIcons::phone, QStringLiteral("Mobile number"), form);
  mobile->setObjectName(QStringLiteral("profileMobile"));
  layout->addWidget(mobile);
  layout->addSpacing(28);

  FlatActionButton::Look look;
  look.fill = AppColors::accent();
  look.inactiveFill = AppColors::accent();
  look.content = AppColors::text();
  look.radius = 14;
  look.fontSize = 15;
  look.weight = QFont::ExtraBold;
  look.ringSize = 22;
  auto *save = new FlatActionButton(look, QStringLiteral("Save changes"), form);
  save->setObjectName(QStringLiteral("profileSave"));
  connect(save, &QAbstractButton::clicked, this, [this] { _save(); });
  _saveButton = save;
  layout->addWidget(save);
  layout->addStretch(1);

  // A dash stands in for the read-only values until the profile has loaded.
  static_cast<ReadOnlyField *>(email)->setValue(QStringLiteral("—"));
  static_cast<ReadOnlyField *>(mobile)->setValue(QStringLiteral("—"));
  return form;
}

// The priority is: a freshly picked image first, then a pending removal, then the loaded network
// photo, then the letter. The network photo needs both a non-empty URL and a finished download.
MyProfileScreen::AvatarShows MyProfileScreen::avatarShows() const {
  if (_pickedFile && !_pickedImage.isNull()) return AvatarShows::pickedFile;
  if (_removePhoto) return AvatarShows::letter;
  if (_photoUrl && !_photoUrl->isEmpty() && !_networkPhoto.isNull())
    return AvatarShows::networkPhoto;
  return AvatarShows::letter;
}

// "  anna" gives "A"; an empty or blank first name gives "U".
QString MyProfileScreen::avatarLetter() const {
  const QString first = _firstName->text().trimmed();
  return first.isEmpty() ? QStringLiteral("U") : first.left(1).toUpper();
}

QString MyProfileScreen::firstNameError() const {
  return _firstName->text().trimmed().isEmpty() ? QStringLiteral("First name is required")
                                                : QString();
}

void MyProfileScreen::_showFieldError(const QString &error) {
  _firstNameError->setText(error);
  _firstNameError->setVisible(!error.isEmpty());
  _firstName->setStyleSheet(fieldStyle(!error.isEmpty()));
  if (!error.isEmpty()) a11y::announce(_firstNameError, error);
}

void MyProfileScreen::_snack(const QString &text, bool isError) {
  FloatingNotice::Options notice;
  notice.background = isError ? QColor(0xEF, 0x44, 0x44) : QColor(0x11, 0x18, 0x27);
  notice.radius = 12;
  FloatingNotice::show(this, text, notice);
}

// The guarded pointer lets the load end quietly if the screen is destroyed while waiting.
QCoro::Task<> MyProfileScreen::_loadProfile() {
  QPointer<MyProfileScreen> self(this);
  const ApiResult result = co_await ApiService::getProfile();
  if (!self) co_return;
  if (result.success) {
    const QJsonObject user = result.data.toObject().value(QStringLiteral("user")).toObject();
    // A missing or null key gives nullopt. Non-string values are converted through QVariant, so a
    // numeric mobile still shows as text.
    const auto text = [&user](const char *key) -> std::optional<QString> {
      const QJsonValue v = user.value(QLatin1String(key));
      if (v.isUndefined() || v.isNull()) return std::nullopt;
      return v.isString() ? v.toString() : v.toVariant().toString();
    };
    _firstName->setText(text("first_name").value_or(QString()));
    _lastName->setText(text("last_name").value_or(QString()));
    _email = text("email");
    _mobile = text("mobile");
    _photoUrl = text("profile_photo_url");
    // The read-only fields are found again by object name, since no member points at them.
    findChild<ReadOnlyField *>(QStringLiteral("profileEmail"))
        ->setValue(_email && !_email->isEmpty() ? *_email : QStringLiteral("—"));
    findChild<ReadOnlyField *>(QStringLiteral("profileMobile"))
        ->setValue(_mobile && !_mobile->isEmpty() ? *_mobile : QStringLiteral("—"));
    // A photo download is started only for a non-empty URL; otherwise the avatar keeps the letter.
    if (_photoUrl && !_photoUrl->isEmpty()) _loadNetworkPhoto(*_photoUrl);
    ProfileState::updateFromUserJson(user);
  } else {
    // On failure the form still appears, showing the dash placeholders, and _loading is cleared
    // either way, so saving is allowed.
    _snack(result.message.isEmpty() ? QStringLiteral("Could not load profile") : result.message,
           true);
  }
  _loading = false;
  _pages->setCurrentIndex(1);
}

QCoro::Task<> MyProfileScreen::_loadNetworkPhoto(QString url) {
  QPointer<MyProfileScreen> self(this);
  const QImage photo = co_await loadNetworkImage(this, QUrl(url));
  // The download is dropped if the screen is gone or _photoUrl has changed meanwhile. This keeps a
  // slow, older download from replacing a newer photo.
  if (!self || _photoUrl != url) co_return;
  _networkPhoto = photo;
  _avatar->update();
}

QCoro::Task<> MyProfileScreen::_pickPhoto() {
  QPointer<MyProfileScreen> self(this);
  // Removal is offered only when there is something to remove: a picked file or a non-empty stored
  // URL.
  const bool canRemove = _pickedFile || (_photoUrl && !_photoUrl->isEmpty());
  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::sheet;
  const QVariant choice = co_await ModalRoute::open(this, new PhotoSourceSheet(canRemove), options);
  if (!self || !choice.isValid()) co_return;
  const QString picked = choice.toString();
  // A later choice wins over a photo still being prepared.
  const int pick = ++_photoChoice;
  // Removal clears any picked photo. _networkPhoto is kept, but avatarShows shows the letter while
  // _removePhoto is set.
  if (picked == QLatin1String("remove")) {
    _removePhoto = true;
    _pickedFile.reset();
    _pickedImage = QImage();
    _avatar->update();
    co_return;
  }
  const ImageSource source =
      picked == QLatin1String("camera") ? ImageSource::camera : ImageSource::gallery;
  std::optional<QString> path;
  QString failure;
  try {
    path = co_await Platform::imagePicker().pickImage(source);
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  // A throw from the picker is reported in a notice; a cancelled pick gives no path and ends
  // silently.
  if (!failure.isEmpty()) {
    _snack(QStringLiteral("Could not open photo: ") + failure, true);
    co_return;
  }
  if (!path) co_return;
  // The temporary folder is made on first use and kept while the screen holds it. QTemporaryDir
  // removes it when destroyed by default.
  if (!_photoFolder) _photoFolder = std::make_unique<QTemporaryDir>();
  const PickedPhoto photo = co_await PickedPhoto::prepare(*path, _photoFolder->path());
  // Besides the screen still existing, this pick must still be the latest choice.
  if (!self || pick != _photoChoice) co_return;
  if (!photo.error.isEmpty()) {
    _snack(QStringLiteral("Could not open photo: ") + photo.error, true);
    co_return;
  }
  // A successful pick cancels any earlier removal.
  _pickedImage = photo.picture;
  _pickedFile = photo.file;
  _removePhoto = false;
  _avatar->update();
}

QCoro::Task<> MyProfileScreen::_save() {
  // Saving is ignored while a save is running or the profile has not loaded, so a half-filled form
  // is never sent.
  if (_saving || _loading) co_return;
  const QString error = firstNameError();
  _showFieldError(error);
  if (!error.isEmpty()) {
    _firstName->setFocus();
    co_return;
  }
  QPointer<MyProfileScreen> self(this);
  // Clearing focus ends any edit in progress before the names are read.
  if (QWidget *focused = focusWidget()) focused->clearFocus();
  _saving = true;
  static_cast<FlatActionButton *>(_saveButton)->setBusy(true);
  ProfileUpdate update;
  update.firstName = _firstName->text().trimmed();
  update.lastName = _lastName->text().trimmed();
  // Both the picked file and the removal flag are sent. A pick always clears the flag, so they
  // never ask for both at once.
  update.photoFile = _pickedFile;
  update.removePhoto = _removePhoto;
  const ApiResult result = co_await ApiService::updateProfile(update);
  // The screen may be gone after the await, so nothing is touched before this check.
  if (!self) co_return;
  _saving = false;
  static_cast<FlatActionButton *>(_saveButton)->setBusy(false);
  if (!result.success) {
    _snack(result.message.isEmpty() ? QStringLiteral("Could not save profile") : result.message,
           true);
    co_return;
  }
  _snack(QStringLiteral("Profile updated"), false);
  const QJsonObject user = result.data.toObject().value(QStringLiteral("user")).toObject();
  // Only names the service returned overwrite the fields; missing keys leave the typed text.
  if (user.contains(QStringLiteral("first_name")))
    _firstName->setText(user.value(QStringLiteral("first_name")).toString());
  if (user.contains(QStringLiteral("last_name")))
    _lastName->setText(user.value(QStringLiteral("last_name")).toString());
  const QJsonValue photo = user.value(QStringLiteral("profile_photo_url"));
  // A non-string or missing URL becomes nullopt, so the stored photo counts as absent.
  _photoUrl = photo.isString() ? std::optional<QString>(photo.toString()) : std::nullopt;
  _pickedFile.reset();
  _pickedImage = QImage();
  _removePhoto = false;
  ProfileState::updateFromUserJson(user);
  // After a successful save the screen leaves only when it is on top with a screen beneath it.
  if (ScreenStack *s = stack(); s && s->top() == this && s->depth() > 1) s->pop();
}
