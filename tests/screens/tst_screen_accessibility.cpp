// Every screen and dialog as a screen reader meets it: each focusable control has a name, no
// icon-font glyph is read out, decoration stays silent; texts that appear by themselves are
// announced; and the screens can be used with the keyboard alone.

#include "account_test_support.h"
#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "screens/account/account_drawer.h"
#include "screens/account/delete_account_screen.h"
#include "screens/account/my_profile_screen.h"
#include "screens/home_screen.h"
#include "screens/in_app_web_view_screen.h"
#include "screens/library/library_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/session_expired_dialog.h"
#include "screens/sign_in_screen.h"
#include "screens/splash_screen.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_dialog_overlay.h"
#include "studio/app/studio_dialogs.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/sidebar/account_button.h"
#include "studio/sidebar/account_menu_card.h"
#include "studio/sidebar/send_to_phone_button.h"
#include "studio/splash/splash_view.h"
#include "studio/web/panel_toolbar.h"
#include "support/accessibility_audit.h"
#include "support/test_environment.h"
#include "ui/accessibility.h"
#include "ui/floating_notice.h"
#include "ui/modal_route.h"
#include "ui/screen_stack.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace accounttest;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

namespace {

// Opens each screen, dialog and studio widget against a scripted HTTP server and checks how a
// screen reader and the keyboard meet it. The data-driven audit turns a row name into an opened
// widget through openRow, which either replaces the ScreenStack held in _stack or builds a bare
// _window, and passes that root to the shared accessibility audit. The other slots read accessible
// names, roles and focus directly; accessibleName gives an empty string when an object has no
// accessible interface. initTestCase starts the server and scripts the send-otp and homescreen
// replies before any slot runs, init clears stored state before each slot, and cleanup destroys
// both windows after it, so every slot starts with no window open.
QString accessibleName(QObject *object) {
  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
  return iface ? iface->text(QAccessible::Name) : QString();
}

}  // namespace

class ScreenAccessibilityTest : public QObject {
  Q_OBJECT

  RecordingHttpServer _server;
  // Owns the screen stack being checked; show() replaces it, which deletes the stack a previous
  // open left.
  std::unique_ptr<ScreenStack> _stack;
  // Top-level used by the studio rows, which live outside a ScreenStack; openRow returns it
  // instead of _stack for those rows.
  std::unique_ptr<QWidget> _window;

  template <typename T = QWidget>
  T *find(const QString &name) const {
    // Searches only under the current top screen, so routes opened over it or on the stack itself
    // are not found; on a miss it warns and returns null, which the QVERIFY on the result turns
    // into a failure where one follows.
    T *w = _stack->top()->findChild<T *>(name);
    if (!w) qWarning("no widget %s", qPrintable(name));
    return w;
  }
  // qobject_cast yields null when the top screen is no SignInScreen, so call it only after opening
  // one.
  SignInScreen *signIn() const { return qobject_cast<SignInScreen *>(_stack->top()); }

  // The dialog the home screen shows when the service ends the session; answers its route.
  std::shared_ptr<std::optional<QVariant>> openSessionExpired() {
    openHome(QStringLiteral("Asha"));
    ModalRoute::Options options;
    options.placement = ModalRoute::Placement::dialog;
    // The shaded area around the dialog does not close it when clicked, so the only way out is the
    // dialog's own answer.
    options.barrierDismissible = false;
    // The answer lives in a shared pointer so the continuation can still write it after this
    // method returns, and callers poll it with QTRY.
    auto answer = std::make_shared<std::optional<QVariant>>();
    ModalRoute::open(_stack->top(), new SessionExpiredDialog(QString()), options)
        .then([answer](const QVariant &v) { *answer = v; });
    return answer;
  }

  void open(Screen *screen) { show(openStack(screen)); }
  void openHome(const QString &name) { show(accounttest::openHome(name)); }
  void show(ScreenStack *stack) {
    // Resetting deletes the previous stack before the new one is activated.
    _stack.reset(stack);
    _stack->activateWindow();
    // A QVERIFY failure here returns from show only; the calling slot goes on with a stack that
    // may lack focus, so focus checks fail later.
    QVERIFY(QTest::qWaitForWindowActive(_stack.get()));
  }

  // Opens the screen a row names and answers the widget to audit.
  QWidget *openRow(const QString &row) {
    if (row == "sign-in: mobile number") {
      open(new SignInScreen(false));
    } else if (row == "sign-in: code") {
      open(new SignInScreen(false));
      QTest::keyClicks(find<QLineEdit>("mobileField"), "9876543210");
      QTest::mouseClick(find<QAbstractButton>("sendOtpButton"), Qt::LeftButton);
      // On timeout nullptr comes back and everyScreenReadsWell fails at QVERIFY(root) instead of
      // auditing the mobile step.
      if (!QTest::qWaitFor([this] { return signIn()->step() == SignInScreen::Step::otp; }))
        return nullptr;
    } else if (row == "sign-in: username") {
      open(new SignInScreen(true));
    } else if (row == "splash") {
      open(new SplashScreen);
    } else if (row == "home") {
      openHome(QStringLiteral("Asha"));
    } else if (row == "library") {
      // The library screen reads its folders through Platform, so known folders are registered
      // before it is built.
      Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
      open(new LibraryScreen);
    } else if (row == "inbox") {
      open(new NotificationsScreen);
    } else if (row == "profile") {
      open(new MyProfileScreen);
    } else if (row == "account deletion") {
      open(new DeleteAccountScreen);
    } else if (row == "account drawer") {
      // The drawer opens over an empty Screen, so the audit sees the drawer with nothing else on
      // the stack.
      open(new Screen);
      ModalRoute::Options options;
      options.placement = ModalRoute::Placement::drawer;
      ModalRoute::open(_stack->top(), new AccountDrawer(QStringLiteral("Asha")), options);
    } else if (row == "session expired dialog") {
      openSessionExpired();
    } else if (row == "floating notice") {
      open(new SignInScreen(false));
      // The notice is shown on the stack, not the screen, matching how noticesReadAsNotifications
      // finds it.
      FloatingNotice::show(_stack.get(), QStringLiteral("Enter a valid 10-digit mobile number"));
    } else if (row == "web app: error page") {
      // A page that cannot load ends on the error page with its two buttons.
      open(new InAppWebViewScreen(QStringLiteral("http://127.0.0.1:9/"), false, true));
      auto *webApp = qobject_cast<InAppWebViewScreen *>(_stack->top());
      // The page load is given up to 30 seconds to fail and reach the error page; a timeout yields
      // nullptr.
      if (!QTest::qWaitFor([webApp] { return webApp->hasError(); }, 30000)) return nullptr;
    } else if (row == "studio splash") {
      _window = std::make_unique<QWidget>();
      _window->resize(1000, 700);
      auto *splash = new SplashView(_window.get());
      // The splash is a plain child with no layout, so it is sized by hand to fill the window.
      splash->resize(_window->size());
      splash->setStatus(QStringLiteral("Loading the studio"));
      _window->show();
      if (!QTest::qWaitForWindowExposed(_window.get())) return nullptr;
      return _window.get();
    } else if (row == "studio confirmation") {
      _window = std::make_unique<QWidget>();
      _window->resize(1000, 700);
      auto *context = new QWidget(_window.get());
      context->resize(_window->size());
      _window->show();
      if (!QTest::qWaitForWindowExposed(_window.get())) return nullptr;
      // StudioDialogs gets a function returning the context widget; confirm is not awaited here,
      // so the wait below polls until a dialog is open on the window.
      auto *dialogs = new StudioDialogs([context] { return context; }, _window.get());
      dialogs->confirm(QStringLiteral("Switch to another Google account?"));
      if (!QTest::qWaitFor([this] { return StudioDialogs::openDialog(_window.get()); }))
        return nullptr;
      return _window.get();
    } else if (row == "send to phone dialog") {
      _window = std::make_unique<QWidget>();
      _window->resize(1200, 800);
      _window->show();
      if (!QTest::qWaitForWindowExposed(_window.get())) return nullptr;
      const QList<SharedFile> files{{QStringLiteral("look-01.png"), QStringLiteral("image/png"),
                                     QByteArray("png"), QStringLiteral("0123456789abcdef"), true},
                                    {QStringLiteral("sizes.csv"), QStringLiteral("text/csv"),
                                     QByteArray("s,m"), QStringLiteral("fedcba9876543210"), false}};
      ModalRoute::Options options;
      options.barrierDismissible = false;
      // The dialog is opened straight on _window, with no stack under it, and cannot be dismissed
      // by clicking outside it.
      ModalRoute::open(_window.get(),
                       new SendToPhoneDialog(nullptr, QStringLiteral("t"), files,
                                             QDir::temp().filePath(QStringLiteral("unused"))),
                       options);
      return _window.get();
    } else if (row == "studio sidebar controls") {
      _window = std::make_unique<QWidget>();
      _window->resize(600, 400);
      // The three sidebar controls are moved apart so each sits at its own place in one 600 by 400
      // window.
      new SendToPhoneButton(1.0, _window.get());
      (new AccountButton(1.0, _window.get()))->move(200, 0);
      (new AccountMenuCard(_window.get()))->move(0, 100);
      _window->show();
      if (!QTest::qWaitForWindowExposed(_window.get())) return nullptr;
      return _window.get();
    } else if (row == "side panel toolbar") {
      _window = std::make_unique<QWidget>();
      _window->resize(800, 100);
      new PanelToolbar(_window.get());
      _window->show();
      if (!QTest::qWaitForWindowExposed(_window.get())) return nullptr;
      return _window.get();
    }
    // A row not matched above ends here with _stack as cleanup left it, null, so QVERIFY(root)
    // fails for a misspelled row.
    return _stack.get();
  }

 private slots:
  void initTestCase() {
    const QString base = _server.start();
    registerFacilities(base + "/api");
    // An hour for each splash phase keeps the splash from moving on to another screen while it is
    // audited.
    SplashScreen::setTiming({std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(1)});
    // Sending a code succeeds, so the code step can be reached by every slot that presses
    // sendOtpButton or Return.
    _server.on("POST", "/api/auth/send-otp", ScriptedReply::json(200, plainAnswer(true, "sent")));
    _server.on("GET", "/api/homescreen", ScriptedReply::json(200, homeAnswer(7, "Asha")));
  }

  void init() { resetStoredState(); }
  void cleanup() {
    // Both windows are dropped after every slot so a later slot never finds this slot's widgets.
    _stack.reset();
    _window.reset();
  }

  // One row per screen or dialog; a new screen joins with one row.
  void everyScreenReadsWell_data() {
    QTest::addColumn<QString>("row");
    for (const char *row : {"sign-in: mobile number", "sign-in: code", "sign-in: username",
                            "splash", "home", "session expired dialog", "floating notice",
                            "studio splash", "studio confirmation", "library", "inbox", "profile",
                            "account deletion", "account drawer", "send to phone dialog",
                            "studio sidebar controls", "side panel toolbar", "web app: error page"})
      QTest::newRow(row) << QString::fromLatin1(row);
  }
  void everyScreenReadsWell() {
    QFETCH(QString, row);
    QWidget *root = openRow(row);
    QVERIFY(root);
    // Each entry describes one problem; they are joined one per line into the failure message.
    const QStringList problems = testsupport::accessibilityProblems(root);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
  }

  void controlsSayWhatTheyAre() {
    open(new SignInScreen(false));
    QCOMPARE(accessibleName(find("mobileField")), QStringLiteral("Mobile number"));
    QTest::keyClicks(find<QLineEdit>("mobileField"), "9876543210");
    QTest::mouseClick(find<QAbstractButton>("sendOtpButton"), Qt::LeftButton);
    QTRY_COMPARE(signIn()->step(), SignInScreen::Step::otp);
    // Code boxes are named from 0 while their names count from 1: codeBox0 must read "Digit 1 of
    // 6" and codeBox5 "Digit 6 of 6".
    for (int i = 0; i < 6; ++i)
      QCOMPARE(accessibleName(find(QStringLiteral("codeBox%1").arg(i))),
               QStringLiteral("Digit %1 of 6").arg(i + 1));
    // The countdown says what it counts down to.
    QVERIFY(!QAccessible::queryAccessibleInterface(find("resendCountdown"))
                 ->text(QAccessible::Description)
                 .isEmpty());

    open(new SignInScreen(true));
    QCOMPARE(accessibleName(find("usernameField")), QStringLiteral("Username"));
    QCOMPARE(accessibleName(find("wordmark")), QStringLiteral("VEXAL"));

    openHome(QStringLiteral("Asha"));
    QCOMPARE(accessibleName(find("bellTile")), QStringLiteral("Notifications"));
    QCOMPARE(accessibleName(find("avatarTile")), QStringLiteral("Account"));
  }

  // A notice reads as a notification carrying its text, so a reader speaks it when it appears
  // wherever the person is (the bus itself is checked from outside by a11y_screen_reader_bus).
  void noticesReadAsNotifications() {
    open(new SignInScreen(false));
    FloatingNotice *notice =
        FloatingNotice::show(_stack.get(), QStringLiteral("OTP sent to +91 98765 43210"));
    QVERIFY(notice);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(notice);
    QCOMPARE(iface->role(), QAccessible::Notification);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("OTP sent to +91 98765 43210"));
    QVERIFY(!iface->state().invisible);
  }

  // The sign-in from the number to the code step with keys only: focus starts in the number
  // field, Tab reaches the button, Enter presses it; the first code box takes focus.
  void signInWithKeysOnly() {
    open(new SignInScreen(false));
    // QTRY because focus may reach the field only after the window has become active.
    QTRY_COMPARE(QApplication::focusWidget(), find("mobileField"));
    QTest::keyClicks(QApplication::focusWidget(), "9876543210");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), find("sendOtpButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(signIn()->step(), SignInScreen::Step::otp);
    QTRY_COMPARE(QApplication::focusWidget(), find("codeBox0"));
  }

  // Enter and Space act on the focused control, whatever kind it is.
  void keysPressTheFocusedControl_data() {
    QTest::addColumn<bool>("atUsername");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    // The two text-button rows start at the mobile step and reach the code step with Return in the
    // field, since changeNumberButton belongs to the code step.
    QTest::newRow("text button, Enter") << false << "changeNumberButton" << int(Qt::Key_Return);
    QTest::newRow("text button, Space") << false << "changeNumberButton" << int(Qt::Key_Space);
    QTest::newRow("main button, Enter") << true << "continueButton" << int(Qt::Key_Return);
    QTest::newRow("main button, Space") << true << "continueButton" << int(Qt::Key_Space);
  }
  void keysPressTheFocusedControl() {
    QFETCH(bool, atUsername);
    QFETCH(QString, control);
    QFETCH(int, key);
    open(new SignInScreen(atUsername));
    if (!atUsername) {
      QTest::keyClicks(find<QLineEdit>("mobileField"), "9876543210");
      QTest::keyClick(find<QLineEdit>("mobileField"), Qt::Key_Return);
      QTRY_COMPARE(signIn()->step(), SignInScreen::Step::otp);
    }
    auto *button = find<QAbstractButton>(control);
    QVERIFY(button);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // Tab focus reason makes the button take focus as a keyboard user would give it.
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key(key));
    // Exactly one click: a key that fired clicked twice, or not at all, fails here.
    QCOMPARE(clicked.count(), 1);
  }

  // The session-expired dialog opens with its one button focused; Enter answers it, Escape does
  // not (it insists on an answer).
  void sessionExpiredAnsweredWithEnter() {
    auto answer = openSessionExpired();
    QTRY_VERIFY(QApplication::focusWidget() &&
                QApplication::focusWidget()->objectName() == "sessionExpiredOk");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The route still being topmost after Escape shows the dialog refused to close without an
    // answer.
    QVERIFY(ModalRoute::topmost(_stack.get()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(answer->has_value());
    // Enter on the focused OK button answers true.
    QCOMPARE(answer->value().toBool(), true);
  }

  // The home header's tiles are buttons a keyboard reaches and presses.
  void homeTilesTakeFocus() {
    openHome(QStringLiteral("Asha"));
    // Names of the widgets a keyboard can reach; both tile names must appear, and the whole list
    // is printed on failure.
    const QStringList names = testsupport::focusableNames(_stack.get());
    QVERIFY2(names.contains("Notifications") && names.contains("Account"),
             qPrintable(names.join(", ")));
  }
};

// Expands to the test executable's main, running every private slot in order.
VEXAL_TEST_MAIN(ScreenAccessibilityTest)
#include "tst_screen_accessibility.moc"
