// The drawer, profile, account deletion and inbox screens against vexal_devstack (and, where the
// stand-in cannot be made to answer a case, an in-test HTTP server): what they show, and which
// requests they send or hold back.

#include "account_test_support.h"
#include "app/app_flow.h"
#include "devstack_process.h"
#include "models/profile_state.h"
#include "platform/image_picker.h"
#include "platform/known_folders.h"
#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "platform/url_launcher.h"
#include "screens/account/account_drawer.h"
#include "screens/account/delete_account_screen.h"
#include "screens/account/my_profile_screen.h"
#include "screens/account/picked_photo.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_screen.h"
#include "screens/library/thumbnail_loader.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/sign_in_screen.h"
#include "screens/widgets/account_icons.h"
#include "screens/widgets/confirm_dialog.h"
#include "services/api_service.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"
#include "support/test_images.h"
#include "ui/floating_notice.h"
#include "ui/material_icons.h"
#include "ui/modal_route.h"
#include "ui/screen_stack.h"
#include "ui/widget_snapshot.h"

#include <QAbstractButton>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QWheelEvent>

#include <qcoro/qcoronetworkreply.h>

using namespace accounttest;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

namespace {

// The person's pick in the picture chooser.
class ChosenImagePicker : public ImagePicker {
 public:
  // The path every pickImage call hands back; initTestCase points it at a written PNG, and
  // pickedPhotoIsPreparedForUpload swaps it for one case and restores it through a scope guard.
  QString file;
  // Incremented once for each pickImage call.
  int calls = 0;
  // Ignores the requested source, so gallery and camera behave alike, and always yields an engaged
  // optional holding whatever `file` holds at that moment.
  QCoro::Task<std::optional<QString>> pickImage(ImageSource) override {
    ++calls;
    // A copy: GCC 12 moves from a member named in co_return.
    const std::optional<QString> picked = file;
    co_return picked;
  }
};

// The desktop's browser: records what it is asked to open, and may refuse.
class RecordingUrlLauncher : public UrlLauncher {
 public:
  // Every URL passed to launch, in call order, kept even when accept is false, so drawerEntries
  // can check the path and host of a refused link too.
  QList<QUrl> opened;
  // The answer launch gives; drawerEntries sets it to false to make the drawer see a failed launch
  // and show its notice.
  bool accept = true;
  QCoro::Task<bool> launch(QUrl url) override {
    opened.append(url);
    const bool answer = accept;
    co_return answer;
  }
};


}  // namespace

// One devstack process serves the whole run and one picker is registered once in initTestCase,
// while each test builds its own ScreenStack in _stack, which cleanup destroys before the next
// test.
class AccountScreensDevstackTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;
  // Non-owning: ownership of the picker moves to Platform in initTestCase, and this pointer is
  // kept only to change its file later.
  ChosenImagePicker *_picker = nullptr;
  // Owns the test window; resetting it, in cleanup or in openOn/openDrawer, deletes the previous
  // window and every screen on it.
  std::unique_ptr<ScreenStack> _stack;
  // Grows by one on each signInNewUser call, so no two tests in a run sign in with the same
  // number.
  int _mobileSeed = 0;

  // Lines the stand-in printed since `mark` that hold `needle` ("POST 127.0.0.1:… /api/…").
  int requestsSince(int mark, const QString &needle) {
    // Counts matching lines, not matching requests; a needle that fits several routes counts each,
    // e.g. "/read" matches both "/api/notifications/5/read" and "/api/notifications/read-all".
    int n = 0;
    // Snapshot of everything the devstack process has printed; mark is normally an earlier
    // lineCount(), so only output after that point is scanned.
    const QStringList lines = _devstack.lines();
    for (int i = mark; i < lines.size(); ++i) n += lines[i].contains(needle) ? 1 : 0;
    return n;
  }

  // A new user of the stand-in, signed in here; answers the number.
  QString signInNewUser() {
    // The third call, for example, gives 44400000 + 3 = 44400003, so the number is "9844400003",
    // ten digits starting with 98.
    const QString mobile = QStringLiteral("98%1").arg(44400000 + ++_mobileSeed);
    const QString token = _devstack.signIn(mobile);
    // An empty token is taken as a failed sign-in: nothing is stored and an empty number comes
    // back, which each caller's QVERIFY turns into a failure.
    if (token.isEmpty()) return {};
    // Stored before any screen opens, so the screens' requests go out as this user.
    storeToken(token);
    return mobile;
  }

  // Builds a fresh 900x700 stack with a plain Screen at its base and pushes top over it without a
  // transition, so top sits at depth 2 and has something to pop back to.
  ScreenStack *openOn(Screen *top) {
    _stack.reset(openStack(new Screen, QSize(900, 700)));
    flowOf(_stack.get())->push(top, ScreenTransition::none());
    return _stack.get();
  }

  // Same fresh 900x700 window, but the app flow opens the drawer over the base screen, passing
  // name as the home screen's name; drawerHeader_data shows it is used only when the profile
  // carries no name.
  AccountDrawer *openDrawer(const QString &name) {
    _stack.reset(openStack(new Screen, QSize(900, 700)));
    return flowOf(_stack.get())->openAccountDrawer(name);
  }

  // Opens the photo sheet and picks `entry` ("sheetGallery", "sheetRemove").
  void choosePhoto(MyProfileScreen *screen, const char *entry) {
    // Opening the sheet, choosing, then waiting for the sheet to close keeps the next choice in
    // photoChoices from clicking into a sheet still on screen.
    click(find(screen, "profileCameraBadge"));
    QWidget *sheet = nullptr;
    // The double parentheses mark the assignment as intended; QTRY_VERIFY re-evaluates it until
    // the sheet exists and leaves `sheet` pointing at it.
    QTRY_VERIFY((sheet = _stack->findChild<QWidget *>(QStringLiteral("photoSourceSheet"))));
    click(find(sheet, entry));
    QTRY_VERIFY(!_stack->findChild<QWidget *>(QStringLiteral("photoSourceSheet")));
  }

  MyProfileScreen *openProfile() {
    auto *screen = new MyProfileScreen;
    openOn(screen);
    // Wrapped in a lambda because QTRY_VERIFY returns with no value on failure, which openProfile,
    // returning a pointer, cannot do; a failed wait is still recorded and the screen is returned.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000); }();
    return screen;
  }

  QJsonObject serviceUser() {
    // Asks the service directly, not through a screen, so a test can check what a save actually
    // stored.
    const auto answer = testsupport::awaitTask(ApiService::getProfile());
    // No answer and an unsuccessful answer both yield an empty object, so later value() lookups
    // give empty strings and zero ids.
    if (!answer || !answer->success) return {};
    return answer->data.toObject().value(QStringLiteral("user")).toObject();
  }

 private slots:
  void initTestCase() {
    // A number may ask for a new code at once (deletion signs the same number in again).
    QVERIFY(_devstack.start({QStringLiteral("--code-resend-wait-ms"), QStringLiteral("1")}));
    // registerFacilities points the app at the devstack's /api; init sets the same base URL again
    // before every test because several tests redirect it to an in-test server.
    registerFacilities(_devstack.baseUrl() + "/api");
    // Made before registration so that _picker can keep a raw pointer once the unique_ptr is moved
    // into Platform.
    auto picker = std::make_unique<ChosenImagePicker>();
    _picker = picker.get();
    Platform::registerImagePicker(std::move(picker));
    // Writes a PNG from testsupport::pngBytes into the test home and makes it the default pick,
    // used by photoChoices and savedPhotoShowsInTheDrawer.
    const QString photo = testsupport::homeDir() + QStringLiteral("/picked.png");
    QFile file(photo);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(testsupport::pngBytes(96, QColor(200, 40, 90)));
    _picker->file = photo;
    // renders writes its library pictures under this registry's documents() folder.
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
  }

  void init() {
    // Undoes any RecordingHttpServer redirection left by the previous test, so that server's URL
    // does not leak into the next one.
    ApiService::setBaseUrl(_devstack.baseUrl() + "/api");
    resetStoredState();
  }

  // Closing the window here, before the next init clears stored state, keeps the old screens from
  // reacting to that reset.
  void cleanup() { _stack.reset(); }

  // The devstack process must exit with status 0 for the run to pass.
  void cleanupTestCase() { QCOMPARE(_devstack.stop(), 0); }

  // ---- drawer -----------------------------------------------------------------------------

  void drawerHeader_data() {
    // The JSON object placed under data.user in the scripted profile answer.
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("homeName");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    // The service sends no name, so the home screen's name is shown and its first letter,
    // upper-cased, becomes the avatar letter.
    QTest::newRow("no name anywhere but the home screen's") << QByteArray("{}") << "river"
                                                            << "R"
                                                            << "river"
                                                            << "";
    // With no name from either source the drawer falls back to a fixed label and the letter U.
    QTest::newRow("no name at all") << QByteArray("{}") << ""
                                    << "U"
                                    << "VEXAL member"
                                    << "";
    // The service's name is preferred over the home screen's, and a non-empty e-mail is shown
    // beneath it.
    QTest::newRow("the service's name wins, e-mail shown")
        << QByteArray(R"({"name":"Asha Rao","email":"asha@example.com"})") << "river"
        << "A"
        << "Asha Rao"
        << "asha@example.com";
    // first_name alone is enough for the shown name; an empty e-mail string hides the e-mail label
    // rather than showing a blank line.
    QTest::newRow("empty e-mail leaves the line out")
        << QByteArray(R"({"first_name":"Mia","email":""})") << "river"
        << "M"
        << "Mia"
        << "";
  }

  void drawerHeader() {
    QFETCH(QByteArray, user);
    QFETCH(QString, homeName);
    QFETCH(QString, letter);
    QFETCH(QString, name);
    QFETCH(QString, email);
    // Lives only for this test; start() answers its base URL, under which the scripted routes are
    // registered.
    RecordingHttpServer server;
    ApiService::setBaseUrl(server.start() + "/api");
    storeToken(QStringLiteral("token-drawer"));
    // Wraps the row's object in the success envelope, e.g. the first row answers
    // {"success":true,"data":{"user":{}}}.
    server.on("GET", "/api/auth/profile",
              ScriptedReply::json(200, "{\"success\":true,\"data\":{\"user\":" + user + "}}"));
    AccountDrawer *drawer = openDrawer(homeName);
    // Exactly one profile request: opening the drawer fetches the profile once.
    QTRY_COMPARE(server.requests().size(), 1);
    QTRY_COMPARE(drawer->shownName(), name);
    QCOMPARE(drawer->shownLetter(), letter);
    QCOMPARE(drawer->shownEmail(), email);
    // The label's visibility must match whether an e-mail was expected.
    QCOMPARE(find<QLabel>(drawer, "drawerEmail")->isVisible(), !email.isEmpty());
  }

  // The second click lands while the first logout may still be pending; a single logout line
  // proves repeated taps are ignored.
  void signOutTwiceSendsOneLogout() {
    QVERIFY(!signInNewUser().isEmpty());
    AccountDrawer *drawer = openDrawer(QStringLiteral("river"));
    // Lines printed before this point, such as the sign-in, are left out of the count.
    const int mark = _devstack.lineCount();
    QWidget *signOut = find(drawer, "drawerSignOut");
    click(signOut);
    click(signOut);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SignInScreen *>(_stack->top()), 10000);
    // Depth 1 means sign-in replaced the whole stack instead of being pushed over the drawer's
    // base.
    QCOMPARE(_stack->depth(), 1);
    QCOMPARE(static_cast<SignInScreen *>(_stack->top())->step(), SignInScreen::Step::input);
    // Polled, because the devstack line may be printed after the screen has already changed.
    QTRY_COMPARE(requestsSince(mark, "/api/auth/logout"), 1);
    // Signing out also removes the stored token.
    QVERIFY(!tokenStored());
  }

  // ---- profile ----------------------------------------------------------------------------

  void blankFirstNameSendsNothing() {
    QVERIFY(!signInNewUser().isEmpty());
    MyProfileScreen *screen = openProfile();
    // A name made only of blanks counts as missing.
    find<QLineEdit>(screen, "profileFirstName")->setText(QStringLiteral("   "));
    const int mark = _devstack.lineCount();
    click(find(screen, "profileSave"));
    QCOMPARE(find<QLabel>(screen, "profileFirstNameError")->text(),
             QStringLiteral("First name is required"));
    QVERIFY(find<QLabel>(screen, "profileFirstNameError")->isVisible());
    QVERIFY(!screen->isSaving());
    // With the first name blank the avatar falls back to the letter U.
    QCOMPARE(screen->avatarLetter(), QStringLiteral("U"));
    // Any request would have been printed by now had it been sent with the click.
    QTest::qWait(0);
    // Zero POST lines: validation fails before any request is built.
    QCOMPARE(requestsSince(mark, "POST"), 0);
    QCOMPARE(_stack->top(), screen);
  }

  // A name stored longer than the service now takes is shown whole, not cut; saving it sends it
  // as it stands and shows the service's own refusal.
  void aLongStoredNameIsKeptAndTheServicesRefusalShown() {
    const QString mobile = signInNewUser();
    QVERIFY(!mobile.isEmpty());
    // "Venkataraghavan " is 16 characters, four times is 64, and trimming the final blank leaves
    // 63, over the 50 the service's refusal names.
    const QString longName = QStringLiteral("Venkataraghavan ").repeated(4).trimmed();  // 63
    {
      // An older record: written straight into the stand-in's database.
      QDirIterator files(_devstack.dataDir(), {"devstack.sqlite"}, QDir::Files,
                         QDirIterator::Subdirectories);
      // The database file is looked for in every subfolder of dataDir; the test fails if there is
      // none.
      QVERIFY(files.hasNext());
      // A named connection, so the default connection is left alone; it is removed below only
      // after db and q have gone out of scope, as QSqlDatabase::removeDatabase expects.
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "seed");
      db.setDatabaseName(files.next());
      QVERIFY(db.open());
      QSqlQuery q(db);
      q.prepare("UPDATE users SET first_name = ? WHERE mobile = ?");
      q.addBindValue(longName);
      q.addBindValue(mobile);
      // Exactly one changed row confirms the number belongs to exactly one user.
      QVERIFY2(q.exec() && q.numRowsAffected() == 1, qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase("seed");
    MyProfileScreen *screen = openProfile();
    auto *first = find<QLineEdit>(screen, "profileFirstName");
    // The field shows all 63 characters, so the screen does not shorten what it loads.
    QCOMPARE(first->text(), longName);

    const int mark = _devstack.lineCount();
    click(find(screen, "profileSave"));
    // The refusal surfaces as a floating notice over the stack.
    QTRY_VERIFY_WITH_TIMEOUT(FloatingNotice::current(_stack.get()), 10000);
    QCOMPARE(FloatingNotice::current(_stack.get())->text(),
             QStringLiteral("The first name may not be longer than 50 characters."));
    // One printed form proves the long name was sent once, as it stands, rather than held back on
    // the client.
    QCOMPARE(requestsSince(mark, "profile form: "), 1);
    QCOMPARE(_stack->top(), screen);
    // After the refusal the screen stays put and the field keeps the long name.
    QCOMPARE(first->text(), longName);
  }

  void photoChoices_data() {
    QTest::addColumn<bool>("startWithPhoto");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<bool>("photoAfter");
    QTest::addColumn<QString>("form");  // the fields the save sent, as the stand-in read them
    // Picking then removing: the later removal wins, so the save sends remove_photo and no file.
    QTest::newRow("pick, then remove: the removal only")
        << false << QStringList{"sheetGallery", "sheetRemove"} << false
        << "first_name last_name remove_photo";
    // Removing then picking: the later pick cancels the removal, so only profile_photo is sent.
    QTest::newRow("remove, then pick: the file only")
        << true << QStringList{"sheetRemove", "sheetGallery"} << true
        << "first_name last_name profile_photo";
  }

  void photoChoices() {
    QFETCH(bool, startWithPhoto);
    QFETCH(QStringList, choices);
    QFETCH(bool, photoAfter);
    QFETCH(QString, form);
    QVERIFY(!signInNewUser().isEmpty());
    QString before;
    if (startWithPhoto) {
      // Seeds a photo through ApiService so the account starts with one; `before` keeps its URL to
      // prove a new upload replaced it.
      ProfileUpdate seed;
      seed.firstName = QStringLiteral("Asha");
      seed.photoFile = _picker->file;
      const ApiResult seeded = testsupport::awaitTask(ApiService::updateProfile(seed)).value();
      QVERIFY2(seeded.success, qPrintable(seeded.message));
      before = serviceUser().value("profile_photo_url").toString();
      QVERIFY(!before.isEmpty());
    }
    MyProfileScreen *screen = openProfile();
    find<QLineEdit>(screen, "profileFirstName")->setText(QStringLiteral("Asha"));
    for (const QString &choice : choices) {
      // toLatin1 turns the object name into the const char * that choosePhoto takes.
      choosePhoto(screen, choice.toLatin1().constData());
      // choosePhoto's QTRY macros return only from choosePhoto, so a failure there is checked for
      // here.
      if (QTest::currentTestFailed()) return;
      // Polled, because the screen applies the choice asynchronously.
      if (choice == QLatin1String("sheetRemove"))
        QTRY_VERIFY(screen->removePhoto());
      else
        QTRY_VERIFY(screen->pickedFile().has_value());
    }
    // After both choices exactly one of removal and picked file is set, and the avatar follows it.
    QCOMPARE(screen->removePhoto(), !photoAfter);
    QCOMPARE(screen->pickedFile().has_value(), photoAfter);
    QCOMPARE(screen->avatarShows(), photoAfter ? MyProfileScreen::AvatarShows::pickedFile
                                               : MyProfileScreen::AvatarShows::letter);
    const int mark = _devstack.lineCount();
    click(find(screen, "profileSave"));
    // Leaving the profile screen is the sign that the save has finished.
    QTRY_VERIFY_WITH_TIMEOUT(_stack->top() != screen, 10000);
    // Only lines printed after mark are searched, filtered to the form lines the devstack prints.
    const QStringList forms = _devstack.lines().mid(mark).filter("profile form: ");
    QCOMPARE(forms.size(), 1);
    // The printed field names, in the devstack's order, must end the line exactly, so an extra
    // field would fail.
    QVERIFY2(forms.first().endsWith("profile form: " + form), qPrintable(forms.first()));
    const QString after = serviceUser().value("profile_photo_url").toString();
    QCOMPARE(!after.isEmpty(), photoAfter);
    if (photoAfter) QVERIFY(after != before);
    // The shared ProfileState must hold the same photo URL the service reports, or nothing when
    // there is no photo.
    QCOMPARE(ProfileState::notifier().value().profilePhotoUrl.value_or(QString()), after);
  }

  // A camera's JPEG with its location inside: an APP1 "Exif" segment (a minimal TIFF body) and a
  // comment naming the place, both right after the start marker.
  static QByteArray jpegWithLocation(QSize size) {
    // The picture is encoded first; the two segments are then spliced in after the first two
    // bytes, the JPEG start-of-image marker, so they come before everything Qt wrote.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    // The explicit length of 20 keeps the embedded zero bytes, which a constructor reading a C
    // string would stop at.
    const QByteArray exif = QByteArray("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20);
    const QByteArray comment("GPSLatitude 12.9716 GPSLongitude 77.5946");
    // Each segment is 0xFF, the marker byte, a two-byte big-endian length counting itself plus the
    // body, then the body; the 40-character comment gives length 42, written as 0x00 0x2A.
    const auto segment = [](char marker, const QByteArray &body) {
      const int length = int(body.size()) + 2;
      return QByteArray("\xff", 1) + marker + char(length >> 8) + char(length & 0xff) + body;
    };
    return jpeg.left(2) + segment(char(0xE1), exif) + segment(char(0xFE), comment) + jpeg.mid(2);
  }

  // A PNG whose pixels are indexes into a one-colour palette.
  static QByteArray palettePng(QColor colour) {
    // An 8-bit indexed image with a one-entry colour table and every pixel set to index 0, so what
    // reaches the PNG writer is palette-based rather than RGB.
    QImage picture(48, 48, QImage::Format_Indexed8);
    picture.setColorTable({colour.rgb()});
    picture.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
  }

  // Downloads url inside a coroutine and blocks through awaitOrFail until it ends; the reply is
  // declared after the manager, so it is deleted first.
  static QByteArray fetch(const QString &url) {
    // url is taken as a coroutine parameter rather than captured, because captures of a temporary
    // coroutine lambda would be gone once the lambda object dies.
    return testsupport::awaitOrFail([](QString url) -> QCoro::Task<QByteArray> {
      QNetworkAccessManager network;
      std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
      co_await reply.get();
      co_return reply->readAll();
    }(url));
  }

  // What the user picks is read, turned upright, scaled and encoded again off the UI thread: the
  // upload carries nothing of the camera's data, and what cannot be used is said.
  void pickedPhotoIsPreparedForUpload_data() {
    QTest::addColumn<QByteArray>("picked");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("uploaded");  // invalid: nothing is picked
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QColor>("colour");  // of the uploaded picture
    // A 400x300 picture is under the size cap and keeps its size; its colour must survive being
    // decoded and encoded again.
    QTest::newRow("camera JPEG with its location")
        << jpegWithLocation(QSize(400, 300)) << "IMG_0001.jpg" << QSize(400, 300) << ""
        << QColor(30, 120, 200);
    // A 3000-pixel square comes back as 1024x1024, the cap on the longer side being scaled to.
    QTest::newRow("large picture, scaled down")
        << testsupport::pngBytes(3000, Qt::darkGreen) << "big.png" << QSize(1024, 1024) << ""
        << QColor(Qt::darkGreen);
    // The palette picture must be uploaded with its real colour, not with palette indexes read as
    // colours.
    QTest::newRow("picture with a palette") << palettePng(QColor(220, 30, 40)) << "logo.png"
                                            << QSize(48, 48) << "" << QColor(220, 30, 40);
    // A shell script named .jpg: the content decides, so a notice is shown and nothing is picked.
    QTest::newRow("not a picture")
        << QByteArray("#!/bin/sh\necho hello\n") << "photo.jpg" << QSize()
        << "Could not open photo: it is not a picture" << QColor();
    // The empty bytes are replaced in the test body by a file grown to one byte over
    // PickedPhoto::kMaxFileBytes.
    QTest::newRow("larger than the cap")
        << QByteArray() << "huge.jpg" << QSize()
        << "Could not open photo: the photo is larger than 20 MB" << QColor();
  }

  void pickedPhotoIsPreparedForUpload() {
    QFETCH(QByteArray, picked);
    QFETCH(QString, name);
    QFETCH(QSize, uploaded);
    QFETCH(QString, notice);
    QVERIFY(!signInNewUser().isEmpty());
    // The file name is the row's, so suffixes such as .jpg on a non-picture reach the picker
    // unchanged.
    const QString path = testsupport::homeDir() + "/" + name;
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(picked);
      // Over the cap by one byte, without writing megabytes.
      if (picked.isEmpty()) QVERIFY(file.resize(PickedPhoto::kMaxFileBytes + 1));
    }
    // The picker's default file is swapped for this row's, and the scope guard restores it on
    // every way out, including failed checks.
    const QString before = _picker->file;
    _picker->file = path;
    const auto restore = qScopeGuard([&] { _picker->file = before; });
    MyProfileScreen *screen = openProfile();
    find<QLineEdit>(screen, "profileFirstName")->setText(QStringLiteral("Asha"));
    click(find(screen, "profileCameraBadge"));
    QWidget *sheet = nullptr;
    QTRY_VERIFY((sheet = _stack->findChild<QWidget *>(QStringLiteral("photoSourceSheet"))));
    click(find(sheet, "sheetGallery"));
    // An invalid expected size marks a refusal row: check the notice and stop.
    if (!uploaded.isValid()) {
      QTRY_VERIFY(FloatingNotice::current(_stack.get()));
      QVERIFY2(FloatingNotice::current(_stack.get())->text().startsWith(notice),
               qPrintable(FloatingNotice::current(_stack.get())->text()));
      // After a refusal the screen holds no picked file.
      QVERIFY(!screen->pickedFile());
      return;
    }
    // Preparation runs off the UI thread, so the picked file appears only after a wait.
    QTRY_VERIFY(screen->pickedFile().has_value());
    QCOMPARE(screen->avatarShows(), MyProfileScreen::AvatarShows::pickedFile);
    click(find(screen, "profileSave"));
    QTRY_VERIFY_WITH_TIMEOUT(_stack->top() != screen, 10000);
    // The stored file is fetched from the URL the service now reports, not read from the local
    // pick.
    const QString url = serviceUser().value("profile_photo_url").toString();
    const QByteArray stored = fetch(url);
    // Neither the Exif segment nor the location comment may reach the stored upload.
    QVERIFY(!stored.contains("Exif"));
    QVERIFY(!stored.contains("GPS"));
    const QImage storedPicture = QImage::fromData(stored);
    // e.g. 3000x3000 in, 1024x1024 stored; 400x300 and 48x48 come back unchanged.
    QCOMPARE(storedPicture.size(), uploaded);
    QFETCH(QColor, colour);
    const QColor centre = storedPicture.pixelColor(storedPicture.rect().center());
    // A JPEG's colours move a little.
    QVERIFY2(std::abs(centre.red() - colour.red()) <= 8 &&
                 std::abs(centre.green() - colour.green()) <= 8 &&
                 std::abs(centre.blue() - colour.blue()) <= 8,
             qPrintable(centre.name() + " instead of " + colour.name()));
    // The service names the file by the type the upload declared: it must be what it holds.
    QBuffer content(const_cast<QByteArray *>(&stored));
    // The reader works out the format from the bytes, not the name; Qt calls JPEG "jpeg", so that
    // is mapped to "jpg" before comparing with the URL's suffix.
    QImageReader reader(&content);
    const QString format = QString::fromLatin1(reader.format());
    QCOMPARE(format == u"jpeg" ? QStringLiteral("jpg") : format,
             QFileInfo(QUrl(url).path()).suffix());
  }

  void savedPhotoShowsInTheDrawer() {
    QVERIFY(!signInNewUser().isEmpty());
    MyProfileScreen *screen = openProfile();
    // Leading and trailing blanks are ignored both for the avatar letter here and for the name the
    // service stores below.
    find<QLineEdit>(screen, "profileFirstName")->setText(QStringLiteral("  Zoe "));
    QCOMPARE(screen->avatarLetter(), QStringLiteral("Z"));
    choosePhoto(screen, "sheetGallery");
    QTRY_VERIFY(screen->pickedFile().has_value());
    click(find(screen, "profileSave"));
    QTRY_VERIFY_WITH_TIMEOUT(_stack->top() != screen, 10000);
    QCOMPARE(serviceUser().value("first_name").toString(), QStringLiteral("Zoe"));
    // An empty home-screen name, so the name the drawer shows has to come from the saved profile.
    AccountDrawer *drawer = openDrawer(QString());
    // Polled for up to ten seconds while the drawer downloads the saved photo.
    QTRY_VERIFY_WITH_TIMEOUT(drawer->showsPhoto(), 10000);
    QCOMPARE(drawer->shownName(), QStringLiteral("Zoe"));
  }

  // ---- account deletion -------------------------------------------------------------------

  void confirmationCheck_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    // Letter case does not matter, but the word must match exactly: an empty field has its own
    // message and a trailing blank is not trimmed away.
    QTest::newRow("capitals") << "DELETE"
                              << "";
    QTest::newRow("small letters") << "delete"
                                   << "";
    QTest::newRow("empty") << ""
                           << "Confirmation is required";
    QTest::newRow("trailing blank") << "DELETE "
                                    << "Please type DELETE to confirm";
    QTest::newRow("another word") << "DELETED"
                                  << "Please type DELETE to confirm";
  }

  void confirmationCheck() {
    QFETCH(QString, typed);
    QFETCH(QString, error);
    // A static check, so no screen or service is needed for these rows.
    QCOMPARE(DeleteAccountScreen::confirmationError(typed), error);
  }

  void deletionCancelledInTheDialogSendsNothing() {
    QVERIFY(!signInNewUser().isEmpty());
    auto *screen = new DeleteAccountScreen;
    openOn(screen);
    QTest::keyClicks(find(screen, "deleteConfirmation"), "DELETE");
    const int mark = _devstack.lineCount();
    click(find(screen, "deleteButton"));
    ConfirmDialog *dialog = nullptr;
    // The confirmation dialog is a child of the stack window, found once it has been shown.
    QTRY_VERIFY((dialog = _stack->findChild<ConfirmDialog *>()) != nullptr);
    // The final dialog is not dismissed by a tap beside it.
    QVERIFY(!ModalRoute::topmost(_stack.get())->isBarrierDismissible());
    click(find(dialog, "confirmCancel"));
    QTRY_VERIFY(!_stack->findChild<ConfirmDialog *>());
    QCOMPARE(_stack->top(), screen);
    // Cancelling leaves the screen idle, with no deletion in progress.
    QVERIFY(!screen->isDeleting());
    // No line naming delete-account was printed, so cancelling sent nothing.
    QCOMPARE(requestsSince(mark, "delete-account"), 0);
    QVERIFY(tokenStored());
  }

  void deletionSignsOutAndTheAccountIsGone() {
    const QString mobile = signInNewUser();
    QVERIFY(!mobile.isEmpty());
    // The account's service id before deletion, to compare with the one after signing in again.
    const qint64 oldId = serviceUser().value("id").toInteger();
    QVERIFY(oldId > 0);
    auto *screen = new DeleteAccountScreen;
    openOn(screen);
    // Typed in small letters on purpose; the comment below explains what reaching sign-in then
    // proves.
    QTest::keyClicks(find(screen, "deleteConfirmation"), "delete");
    const int mark = _devstack.lineCount();
    click(find(screen, "deleteButton"));
    ConfirmDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = _stack->findChild<ConfirmDialog *>()) != nullptr);
    click(find(dialog, "confirmYes"));
    // The stand-in refuses anything but the capitalised word, so reaching sign-in proves it.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SignInScreen *>(_stack->top()), 10000);
    QCOMPARE(_stack->depth(), 1);
    // Matches the method and host the devstack prints, so exactly one DELETE went out.
    QCOMPARE(requestsSince(mark, "DELETE 127.0.0.1"), 1);
    QVERIFY(!tokenStored());
    // The number signs in again as somebody new.
    const QString token = _devstack.signIn(mobile);
    QVERIFY(!token.isEmpty());
    storeToken(token);
    const qint64 newId = serviceUser().value("id").toInteger();
    QVERIFY(newId > 0);
    // A different id proves the old account was removed rather than reused.
    QVERIFY(newId != oldId);
  }

  void deletionRefusal_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the service's message")
        << QByteArray(R"({"success":false,"message":"Cancel your subscription first"})")
        << "Cancel your subscription first";
    QTest::newRow("no message") << QByteArray(R"({"success":false})") << "Failed to delete account";
  }

  void deletionRefusal() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    RecordingHttpServer server;
    ApiService::setBaseUrl(server.start() + "/api");
    storeToken(QStringLiteral("token-refused"));
    // A 422 with the row's body; the screen must show the service's message, or its own text when
    // none is given.
    server.on("DELETE", "/api/auth/delete-account", ScriptedReply::json(422, answer));
    auto *screen = new DeleteAccountScreen;
    openOn(screen);
    // Mixed case is typed here; the request body checked below carries the capitalised word, so
    // the screen sends it in capitals.
    QTest::keyClicks(find(screen, "deleteConfirmation"), "Delete");
    click(find(screen, "deleteButton"));
    ConfirmDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = _stack->findChild<ConfirmDialog *>()) != nullptr);
    click(find(dialog, "confirmYes"));
    // errorMessage is empty until the refusal arrives, then holds the shown text.
    QTRY_COMPARE(screen->errorMessage().value_or(QString()), shown);
    QVERIFY(find(screen, "deleteErrorBox")->isVisible());
    QCOMPARE(find<QLabel>(screen, "deleteErrorText")->text(), shown);
    QVERIFY(!screen->isDeleting());
    QCOMPARE(_stack->top(), screen);
    // One request only: a refusal is not retried.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(QJsonDocument::fromJson(server.requests()[0].body).object().value("confirmation"),
             QJsonValue(QStringLiteral("DELETE")));
    // A refused deletion keeps the user signed in.
    QVERIFY(tokenStored());
  }

  // ---- notifications ----------------------------------------------------------------------

  void seededInbox() {
    // Every new devstack user starts with six seeded notifications, checked here in the order the
    // screen lists them.
    QVERIFY(!signInNewUser().isEmpty());
    auto *screen = new NotificationsScreen;
    openOn(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000);
    const QList<NotificationItem> items = screen->items();
    QCOMPARE(items.size(), 6);
    // The icon and colour each item must get from the service's notification type, item by item.
    const QList<std::pair<char16_t, QColor>> expected{
        {AccountIcons::workspacePremium, QColor(0xFF, 0xC1, 0x07)},
        {MaterialIcons::autoAwesome, QColor(0xFF, 0xC1, 0x07)},
        {MaterialIcons::photoLibrary, QColor(0x34, 0xD3, 0x99)},
        {AccountIcons::campaign, QColor(0x60, 0xA5, 0xFA)},
        {AccountIcons::warningAmber, QColor(0xF5, 0x9E, 0x0B)},
        {AccountIcons::infoOutline, QColor(0x60, 0xA5, 0xFA)}};
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(items[i].icon, expected[i].first);
      QCOMPARE(items[i].color, expected[i].second);
    }
    QCOMPARE(items[0].unread, true);
    QCOMPARE(items[2].unread, false);
    QVERIFY(!items[1].timeAgo.isEmpty());
  }

  void tappingMarksReadOnTheService() {
    QVERIFY(!signInNewUser().isEmpty());
    auto *screen = new NotificationsScreen;
    openOn(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000);
    // Copies, so the checks below use the values from before any tap.
    const NotificationItem unread = screen->items()[0];
    const NotificationItem read = screen->items()[2];
    QVERIFY(unread.unread && !read.unread);
    int mark = _devstack.lineCount();
    // Tapping an item that is already read sends nothing.
    click(_stack->findChild<QWidget *>(QStringLiteral("notification-%1").arg(read.id)));
    QCOMPARE(requestsSince(mark, "/read"), 0);
    click(_stack->findChild<QWidget *>(QStringLiteral("notification-%1").arg(unread.id)));
    // The tapped item is marked read on screen as well as on the service.
    QTRY_VERIFY(!screen->items()[0].unread);
    QCOMPARE(requestsSince(mark, QStringLiteral("/api/notifications/%1/read").arg(unread.id)), 1);
    // "/read" also matches read-all, so a total of one proves no mark-all request was sent either.
    QCOMPARE(requestsSince(mark, "/read"), 1);
    // A fresh load shows it read.
    auto *again = new NotificationsScreen;
    // A second screen pushed on the same stack loads the list afresh from the service.
    _stack->push(again, ScreenTransition::none());
    QTRY_VERIFY_WITH_TIMEOUT(!again->isLoading(), 10000);
    QCOMPARE(again->items()[0].id, unread.id);
    QVERIFY(!again->items()[0].unread);
    // Mark all, pressed twice quickly: one request, everything read.
    mark = _devstack.lineCount();
    click(find(again, "markAllRead"));
    // The first press sets isMarkingAll at once, before the request completes.
    QVERIFY(again->isMarkingAll());
    // The second press calls the button's click slot directly while isMarkingAll is still true;
    // one read-all line below shows it was ignored.
    QMetaObject::invokeMethod(find<QAbstractButton>(again, "markAllRead"), "click");
    QTRY_VERIFY(!again->isMarkingAll());
    for (const NotificationItem &item : again->items()) QVERIFY(!item.unread);
    QCOMPARE(requestsSince(mark, "/api/notifications/read-all"), 1);
    // With nothing unread, mark all sends nothing.
    click(find(again, "markAllRead"));
    QVERIFY(!again->isMarkingAll());
    QCOMPARE(requestsSince(mark, "/api/notifications/read-all"), 1);
  }

  void inboxAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<int>("skipped");
    // A failed load shows the empty view and counts no skipped items.
    QTest::newRow("failed load: empty view")
        << 500 << QByteArray(R"({"success":false})") << QList<qint64>{} << 0;
    // Items without an id, or with the id as text, are skipped, making 2; an unknown icon name
    // does not drop item 5.
    QTest::newRow("an item without an id is left out")
        << 200
        << QByteArray(R"({"success":true,"items":[{"title":"no id"},{"id":"7","title":"text id"},)"
                      R"({"id":5,"title":"kept","icon":"nope"}]})")
        << QList<qint64>{5} << 2;
  }

  void inboxAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QList<qint64>, ids);
    QFETCH(int, skipped);
    RecordingHttpServer server;
    ApiService::setBaseUrl(server.start() + "/api");
    storeToken(QStringLiteral("token-inbox"));
    server.on("GET", "/api/notifications", ScriptedReply::json(status, answer));
    auto *screen = new NotificationsScreen;
    openOn(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000);
    QList<qint64> shown;
    for (const NotificationItem &item : screen->items()) shown << item.id;
    QCOMPARE(shown, ids);
    QCOMPARE(screen->skippedItems(), skipped);
    // The empty placeholder exists exactly when no item is shown.
    QCOMPARE(_stack->findChild<QWidget *>(QStringLiteral("notificationsEmpty")) != nullptr,
             ids.isEmpty());
    // Pulling the list down loads it again, also when it is empty.
    QWidget *viewport = _stack->findChild<QWidget *>(QStringLiteral("notificationsList"))
                            ->findChild<QWidget *>(QStringLiteral("qt_scrollarea_viewport"));
    QVERIFY(viewport);
    // Three upward wheel steps of 120 each over the list's centre act as pulling the list down.
    for (int i = 0; i < 3; ++i) {
      const QPointF at = viewport->rect().center();
      QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
    }
    // Waits for the count to reach 2: the first load plus a reload, also for the empty list.
    QTRY_COMPARE(server.requests().size(), 2);
  }

  // ---- routes -----------------------------------------------------------------------------

  void bottomBarAndAvatarReachTheScreens() {
    QVERIFY(!signInNewUser().isEmpty());
    auto *deletion = new DeleteAccountScreen;
    openOn(deletion);
    // The bottom bar is present on the deletion screen too; its entries are found by object name.
    click(find(deletion, "Library"));
    QTRY_VERIFY(qobject_cast<LibraryScreen *>(_stack->top()));
    click(find(_stack->top(), "Alerts"));
    QTRY_VERIFY(qobject_cast<NotificationsScreen *>(_stack->top()));
    // The avatar's route opens the account drawer over the current screen.
    QVERIFY(qobject_cast<AccountDrawer *>(flowOf(_stack.get())->openAccountDrawer("river")));
  }

  void drawerEntries_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("screen");
    // Accepted links show no notice; refused ones show a notice naming the page; profile and
    // deletion open screens instead of links.
    QTest::newRow("terms") << "drawerTerms" << true << "/terms"
                           << ""
                           << "";
    QTest::newRow("privacy refused") << "drawerPrivacy" << false << "/privacy"
                                     << "Could not open privacy policy"
                                     << "";
    QTest::newRow("terms refused") << "drawerTerms" << false << "/terms"
                                   << "Could not open terms & conditions"
                                   << "";
    QTest::newRow("profile") << "drawerProfile" << true << ""
                             << ""
                             << "myProfileScreen";
    QTest::newRow("deletion") << "drawerDelete" << true << ""
                              << ""
                              << "deleteAccountScreen";
  }

  void drawerEntries() {
    QFETCH(QString, entry);
    QFETCH(bool, accept);
    QFETCH(QString, opened);
    QFETCH(QString, notice);
    QFETCH(QString, screen);
    QVERIFY(!signInNewUser().isEmpty());
    // A new launcher per row replaces the previous registration, so opened starts empty.
    auto launcher = std::make_unique<RecordingUrlLauncher>();
    RecordingUrlLauncher *urls = launcher.get();
    urls->accept = accept;
    Platform::registerUrlLauncher(std::move(launcher));
    AccountDrawer *drawer = openDrawer(QStringLiteral("river"));
    click(find(drawer, entry.toLatin1().constData()));
    if (!opened.isEmpty()) {
      QTRY_COMPARE(urls->opened.size(), 1);
      QCOMPARE(urls->opened[0].path(), opened);
      // Both links open on the vexal.localhost host; only the path differs.
      QCOMPARE(urls->opened[0].host(), QStringLiteral("vexal.localhost"));
      if (!notice.isEmpty()) {
        QTRY_VERIFY(FloatingNotice::current(_stack.get()));
        QCOMPARE(FloatingNotice::current(_stack.get())->text(), notice);
      }
      // The drawer stays open either way.
      QVERIFY(ModalRoute::topmost(_stack.get()));
    } else {
      // The target screen, named by objectName, ends on top and the drawer route has closed.
      QTRY_COMPARE(_stack->top()->objectName(), screen);
      QTRY_VERIFY(!ModalRoute::topmost(_stack.get()));
      QVERIFY(urls->opened.isEmpty());
    }
  }

  // ---- looks --------------------------------------------------------------------------------

  // Each screen at a phone and a tablet size, filled from the stand-in: the controls a person
  // needs lie inside the window. The pictures go to $VEXAL_RENDER_DIR when it is set.
  void renders_data() {
    // Seven looks at two sizes give 14 rows, tagged e.g. "library 390x844".
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("controls");
    for (const QSize &size : {QSize(390, 844), QSize(1280, 800)}) {
      const QString at = QStringLiteral(" %1x%2").arg(size.width()).arg(size.height());
      QTest::newRow(qPrintable("library" + at))
          << "library" << size << QStringList{"libraryRefresh", "libraryGrid", "libraryPathChip"};
      QTest::newRow(qPrintable("library selecting" + at))
          << "library selecting" << size << QStringList{"libraryShare", "libraryDelete"};
      QTest::newRow(qPrintable("preview" + at))
          << "preview" << size << QStringList{"previewClose", "previewShare", "previewDelete"};
      QTest::newRow(qPrintable("inbox" + at))
          << "inbox" << size << QStringList{"markAllRead", "notificationsRefresh"};
      QTest::newRow(qPrintable("profile" + at))
          << "profile" << size << QStringList{"profileFirstName", "profileSave"};
      QTest::newRow(qPrintable("deletion" + at))
          << "deletion" << size << QStringList{"deleteConfirmation", "deleteButton"};
      QTest::newRow(qPrintable("drawer" + at))
          << "drawer" << size << QStringList{"drawerProfile", "drawerSignOut"};
    }
  }

  void renders() {
    QFETCH(QString, screen);
    QFETCH(QSize, size);
    QFETCH(QStringList, controls);
    QVERIFY(!signInNewUser().isEmpty());
    // A first and last name are saved first, so the drawer rows can wait below for the joined full
    // name.
    ProfileUpdate named;
    named.firstName = QStringLiteral("Asha");
    named.lastName = QStringLiteral("Rao");
    QVERIFY(testsupport::awaitTask(ApiService::updateProfile(named)).value().success);
    // Seven pictures in Documents/Vexal fill the library; hues 0, 50, … 300 make each look
    // different.
    const QString folder = Platform::knownFolders().documents() + QStringLiteral("/Vexal");
    QDir().mkpath(folder);
    for (int i = 0; i < 7; ++i) {
      QFile f(folder + QStringLiteral("/look-%1.png").arg(i));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(testsupport::pngBytes(200, QColor::fromHsv(i * 50, 120, 230)));
    }
    QWidget *root = nullptr;
    if (screen.startsWith(QLatin1String("library")) || screen == QLatin1String("preview")) {
      auto *library = new LibraryScreen;
      openOn(library);
      _stack->resize(size);
      QTRY_VERIFY(!library->isLoading());
      if (screen == QLatin1String("library selecting")) {
        // Selecting two files switches the library into selection, where the share and delete
        // controls appear.
        library->_toggleSelect(library->files()[1]);
        library->_toggleSelect(library->files()[2]);
      }
      // Opens the preview of the file at index 2 over the library.
      if (screen == QLatin1String("preview")) library->_openPreview(2);
    } else if (screen == QLatin1String("inbox")) {
      auto *inbox = new NotificationsScreen;
      openOn(inbox);
      QTRY_VERIFY_WITH_TIMEOUT(!inbox->isLoading(), 10000);
    } else if (screen == QLatin1String("profile")) {
      MyProfileScreen *profile = openProfile();
      Q_UNUSED(profile);
    } else if (screen == QLatin1String("deletion")) {
      openOn(new DeleteAccountScreen);
    } else {
      openDrawer(QStringLiteral("Asha"));
    }
    // Resized after the screen is built, since openOn and openDrawer create a 900x700 window.
    _stack->resize(size);
    root = _stack->top();
    // Entrances, fades and thumbnails settle before looking.
    QTRY_VERIFY(!_stack->isAnimating());
    // The opacity effects are gone once fades end.
    QTRY_VERIFY(!_stack->findChild<QGraphicsOpacityEffect *>());
    // value(1) gives the screen at depth 2, or null when there is none; only the library and
    // preview rows have a LibraryScreen there.
    if (auto *library = qobject_cast<LibraryScreen *>(_stack->screens().value(1))) {
      auto *grid = library->findChild<LibraryGrid *>();
      // The first thumbnail must be ready, so the grid is not checked while it is still loading.
      QTRY_VERIFY(grid->thumbnails()->state(library->files()[0]) == ThumbnailLoader::State::ready);
    }
    // Only the drawer row has one; it must show the full name saved above.
    if (auto *drawer = _stack->findChild<AccountDrawer *>())
      QTRY_COMPARE(drawer->shownName(), QStringLiteral("Asha Rao"));
    for (const QString &name : controls) {
      QWidget *w = _stack->findChild<QWidget *>(name);
      QVERIFY2(w && w->isVisible(), qPrintable(name + " not shown"));
      // The control's rectangle in window coordinates must lie wholly inside the window at this
      // size.
      const QRect r(w->mapTo(_stack.get(), QPoint(0, 0)), w->size());
      QVERIFY2(_stack->rect().contains(r), qPrintable(name + " outside the window"));
    }
    const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
    if (!dir.isEmpty()) {
      const QImage image = WidgetSnapshot::render(_stack.get(), size);
      // The file takes the data tag with blanks as dashes, e.g. "library 390x844" becomes
      // "library-390x844.png".
      QVERIFY(image.save(dir + u'/' + QString(QTest::currentDataTag()).replace(u' ', u'-') +
                         QStringLiteral(".png")));
    }
    Q_UNUSED(root);
  }
};

VEXAL_TEST_MAIN(AccountScreensDevstackTest)
#include "tst_account_screens_devstack.moc"
