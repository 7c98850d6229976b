// The studio shell: its layers, its keyboard handler, presses on the page, the back rule and the
// dialog host it lends the controller. The main view is a real browser view on a blank page.

#include "platform/qt_facilities.h"
#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_dialog_overlay.h"
#include "studio/app/studio_dialogs.h"
#include "studio/config/studio_hosts.h"
#include "studio/sidebar/account_button.h"
#include "studio/sidebar/account_menu_card.h"
#include "studio/sidebar/send_to_phone_button.h"
#include "studio/sidebar/sidebar_geometry.h"
#include "studio/splash/splash_view.h"
#include "studio/surface/studio_shell.h"
#include "studio/web/main_web_view.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "ui/modal_layer.h"
#include "ui/modal_route.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class StudioShellTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QWidget> _window;
  // Set on each build and left pointing at the last build's objects after cleanup, so every test
  // calls build before touching the controller or the shell.
  StudioController *_c = nullptr;
  StudioShell *_shell = nullptr;
  // The controller's clock, read through the lambda in build; only the test moves it, so
  // time-based rules see exactly the steps the test makes.
  qint64 _now = 0;

  // embedded decides whether the controller gets a studio URL or none (standalone); ready marks
  // the page scripts loaded, which is what lets the main and sinks layers appear, as the first two
  // tests show.
  void build(bool embedded = true, bool ready = false) {
    _window = std::make_unique<QWidget>();
    _window->resize(1000, 800);
    StudioController::Timings timings;
    timings.clock = [this] { return _now; };
    timings.watchdog = 60s;
    _c = new StudioController(
        embedded ? std::optional<QString>("https://gemini.test/x") : std::nullopt, {},
        _window.get(), timings);
    if (ready) {
      _c->markReadyForTesting(testsupport::awaitTask(StudioScripts::load()));
    }
    _shell = new StudioShell(_c, _window.get());
    _shell->resize(1000, 800);
    _window->show();
    // Waiting for exposure lets key clicks, mouse presses and focus reach real, shown widgets.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  // Moves the clock a second so a following key is not taken as a repeat, then runs two event-loop
  // passes so work posted by the first pass also runs.
  void settle() {
    _now += 1000;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

 private slots:
  // Runs after every test function and every data row, so each build starts from a new window.
  void cleanup() { _window.reset(); }

  // Without loaded scripts there is no browser view at all: only the splash over black.
  void beforeTheScriptsOnlyBlackAndTheSplash() {
    build(true, false);
    QVERIFY(_shell->splashView());
    QVERIFY(!_shell->layer("main"));
    QVERIFY(!_shell->layer("sinks"));
    QVERIFY(_window->findChildren<QWebEngineView *>().isEmpty());
    _c->setSplashStatusForTesting("VEXAL Studio couldn't start:\nboom");
    // The shell's splash shows the controller's status text as given, line break included.
    QCOMPARE(_shell->splashView()->status(), _c->splashStatus());
  }

  void layersKeepTheirWidgetsWhileOthersComeAndGo() {
    build(true, true);
    QWidget *main = _shell->layer("main");
    QVERIFY(qobject_cast<MainWebView *>(main));
    QVERIFY(_c->mainView());
    QVERIFY(_shell->layer("sinks"));
    _c->hideSplash();
    QVERIFY(!_shell->splashView());
    _c->setPreparingSendToPhone(true);
    QWidget *blocker = _shell->layer("collecting");
    QVERIFY(blocker);
    QCOMPARE(blocker->cursor().shape(), Qt::WaitCursor);
    // The wait-cursor blocker covers the whole shell, so no press reaches the page while sending
    // is prepared.
    QCOMPARE(blocker->geometry(), _shell->rect());
    _c->setPreparingSendToPhone(false);
    QVERIFY(!_shell->layer("collecting"));
    _c->showSplash();
    QVERIFY(_shell->splashView());
    // The splash lies above the page; the page's widget never changed.
    QCOMPARE(_shell->layer("main"), main);
    const auto children = _shell->children();
    // Child order is stacking order: a child placed later is drawn above, so the splash must come
    // after the main view.
    QVERIFY(children.indexOf(_shell->splashView()) > children.indexOf(main));
  }

  // splashCycles is how far splashGeneration should rise: 1 when the key reloaded the page or went
  // home, 0 when the shell ignored it.
  void keyboardHandler_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("panelOpen");
    QTest::addColumn<bool>("dialogOpen");
    QTest::addColumn<int>("splashCycles");
    QTest::addColumn<bool>("panelOpenAfter");
    QTest::newRow("F5 reloads the page")
        << int(Qt::Key_F5) << 0 << true << false << false << 1 << false;
    // An inactive tab takes no keys, so F5 leaves the page alone.
    QTest::newRow("F5 while the tab is hidden")
        << int(Qt::Key_F5) << 0 << false << false << false << 0 << false;
    QTest::newRow("Ctrl+Home goes home")
        << int(Qt::Key_Home) << int(Qt::ControlModifier) << true << true << false << 1 << false;
    QTest::newRow("Home alone is not ours")
        << int(Qt::Key_Home) << 0 << true << false << false << 0 << false;
    QTest::newRow("Escape hides the panel")
        << int(Qt::Key_Escape) << 0 << true << true << false << 0 << false;
    // The open dialog takes Escape and answers false; the panel stays open.
    QTest::newRow("Escape with a dialog open is the dialog's")
        << int(Qt::Key_Escape) << 0 << true << true << true << 0 << true;
  }
  void keyboardHandler() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, active);
    QFETCH(bool, panelOpen);
    QFETCH(bool, dialogOpen);
    QFETCH(int, splashCycles);
    QFETCH(bool, panelOpenAfter);
    build(true, false);
    _c->setActive(active);
    if (panelOpen) QVERIFY(_c->openPanel("https://www.pinterest.com/"));
    std::optional<bool> dialogAnswer;
    if (dialogOpen) {
      // dialogAnswer stays empty until the dialog resolves; the last check waits for that answer.
      _c->dialogs()->confirm("x").then([&dialogAnswer](bool a) { dialogAnswer = a; });
      QTRY_VERIFY(StudioDialogs::openDialog(_window.get()));
    }
    const int before = _c->splashGeneration();
    // The key goes to the focused widget when there is one, such as the dialog, else to the shell,
    // so the row checks the real key path.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : _shell;
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    settle();
    // The difference is taken from before, so splash cycles made during build do not count.
    QCOMPARE(_c->splashGeneration() - before, splashCycles);
    QCOMPARE(_c->panelVisible(), panelOpenAfter);
    if (dialogOpen) QTRY_COMPARE(dialogAnswer, std::optional(false));
  }

  // A toolkit dialog over the studio holds Escape and back: the panel beneath stays open.
  void escapeAndBackUnderAToolkitDialogLeaveThePanel() {
    build(false, false);
    _c->setActive(true);
    QVERIFY(_c->openPanel("https://www.pinterest.com/"));
    auto *content = new QWidget;
    content->setFixedSize(200, 100);
    content->setFocusPolicy(Qt::StrongFocus);
    // Any modal route stands in for a toolkit dialog; its content takes focus so Escape reaches it
    // first.
    ModalRoute::open(_shell, content, {});
    QVERIFY(ModalLayer::topmost(_window.get()));

    QTest::keyClick(content, Qt::Key_Escape);
    // The mouse back button is the other back path; neither may reach the panel.
    QTest::mouseClick(content, Qt::BackButton);
    settle();
    QCOMPARE(_c->panelVisible(), true);
  }

  // At scale 1 the strip's edge lies between 200 and 300; at 1.5 it moves past 300, so the same
  // x=300 is inside.
  void pressesOnThePageMoveFocusAndCloseThePanelFromTheSidebarStrip_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("panelOpenAfter");
    QTest::newRow("inside the strip") << 200 << 1.0 << false;
    QTest::newRow("right of the strip") << 300 << 1.0 << true;
    QTest::newRow("inside the scaled strip") << 300 << 1.5 << false;
  }
  void pressesOnThePageMoveFocusAndCloseThePanelFromTheSidebarStrip() {
    QFETCH(int, x);
    QFETCH(double, scale);
    QFETCH(bool, panelOpenAfter);
    build(true, true);
    _c->hideSplash();
    // The studio page reports its pixel ratio.
    _c->onMainHistory(StudioHosts::current().geminiOrigin + "/app");
    // The message is scale times the host ratio, so the page's own scale works out to scale; for
    // example 1.5 on a host ratio of 2 sends 3.
    _c->receiveMainMessageForTesting("vexal-dpr:" + QString::number(scale * _c->hostDpr()));
    QVERIFY(_c->openPanel("https://www.pinterest.com/"));
    _c->handleShortcut("esc", KeySource::panel);  // a key from the panel gives it the focus
    QVERIFY(_c->panelFocused());
    _now += 1000;  // the next key is no repeat
    auto *view = _shell->mainWebView()->browserView();
    // Presses go to the focus proxy when the browser view has one, since that widget takes the
    // input.
    QWidget *surface = view->focusProxy() ? view->focusProxy() : view;
    QTest::mousePress(surface, Qt::LeftButton, {}, surface->mapFrom(_shell, QPoint(x, 400)));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, surface->mapFrom(_shell, QPoint(x, 400)));
    // Any press on the page takes focus from the panel, whatever x is; only presses in the strip
    // also close it.
    QVERIFY(!_c->panelFocused());
    QCOMPARE(_c->panelVisible(), panelOpenAfter);
  }

  void backRequests_data() {
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<bool>("panelOpen");
    QTest::addColumn<bool>("menuOpen");
    QTest::addColumn<bool>("refused");
    // refused means the shell took the back request itself instead of letting it go on.
    QTest::newRow("embedded never refuses") << true << true << false << false;
    QTest::newRow("standalone, nothing open") << false << false << false << false;
    QTest::newRow("standalone, panel open") << false << true << false << true;
    QTest::newRow("standalone, menu open") << false << true << true << true;
  }
  void backRequests() {
    QFETCH(bool, embedded);
    QFETCH(bool, panelOpen);
    QFETCH(bool, menuOpen);
    QFETCH(bool, refused);
    build(embedded, false);
    if (panelOpen) _c->openPanel("https://www.pinterest.com/");
    _c->setAccountMenuOpen(menuOpen);
    // The shell refuses back while the standalone studio has something open to close.
    QCOMPARE(_shell->onBackRequested(), refused);
    if (refused && menuOpen) {
      // The menu closes first; the panel stays.
      QVERIFY(!_c->accountMenuOpen());
      QVERIFY(_c->panelVisible());
    } else if (refused) {
      // With only the panel open there is nothing to go back to in it, so back hides it.
      QVERIFY(!_c->panelVisible());  // nothing to go back to: hidden
    }
  }

  void theShellLendsItsContextAndPopupsOnlyWhileOnScreen() {
    build(true, false);
    QCOMPARE(_c->dialogHost(), _shell);
    _window->hide();
    // Hidden, the shell lends no host, so dialogs asked for now find nowhere to show.
    QCOMPARE(_c->dialogHost(), nullptr);
    // A sign-in window asked for while the shell is off screen shows nothing.
    web::NewWindowRequest request;
    request.windowId = 4343;
    emit _c->signInPopupRequested(request);
    QVERIFY(!ModalRoute::topmost(_window.get()));
    _window->show();
    QCOMPARE(_c->dialogHost(), _shell);
    // Deleting the shell clears the host as well, so the controller keeps no pointer to a deleted
    // widget.
    delete _shell;
    QCOMPARE(_c->dialogHost(), nullptr);
  }

  void sidebarControlsNeedRoom_data() {
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("fits");
    // The cutoff lies above 611 and at most 613 at scale 1, and above 1224 and at most 1226 at
    // scale 2, twice the height.
    QTest::newRow("611 at 1") << 611.0 << 1.0 << false;
    QTest::newRow("613 at 1") << 613.0 << 1.0 << true;
    QTest::newRow("1224 at 2") << 1224.0 << 2.0 << false;
    QTest::newRow("1226 at 2") << 1226.0 << 2.0 << true;
  }
  void sidebarControlsNeedRoom() {
    QFETCH(double, height);
    QFETCH(double, scale);
    QFETCH(bool, fits);
    // A static rule; it needs no shell built.
    QCOMPARE(StudioShell::sidebarFits(height, scale), fits);
  }

  void sidebarLayersFollowTheirRule() {
    build(true, true);
    // While the splash is up the sidebar controls stay out.
    QVERIFY(!_shell->layer("send"));  // splash up
    _c->onMainHistory(StudioHosts::current().geminiOrigin + "/app");
    _c->hideSplash();
    QVERIFY(_shell->layer("send"));
    // At height 800 and scale 1 the send button is 172 by 42, 16 from the left, its top 112 above
    // the bottom.
    QCOMPARE(_shell->layer("send")->geometry(), QRect(16, 800 - 112, 172, 42));
    // A height of 600 is below the cutoff at scale 1, so the button goes; growing back restores
    // it.
    _shell->resize(1000, 600);  // too short
    QVERIFY(!_shell->layer("send"));
    _shell->resize(1000, 800);
    QVERIFY(_shell->layer("send"));
    QVERIFY(!_shell->layer("account"));  // embedded: no account button
  }

  // The standalone studio's own keys and menu: scaled with the page, the menu above the account
  // key, and its one action asking before it switches the Google account.
  void theAccountKeyOpensTheMenuAboveIt() {
    build(false, true);
    _c->onMainHistory(StudioHosts::current().geminiOrigin + "/app");
    _c->hideSplash();
    // A taller shell, so the controls still have room once the page scale becomes 1.5.
    _shell->resize(1000, 1000);
    QVERIFY(_shell->layer("send"));
    // The page zooms: the keys follow it.
    _c->setHostDpr(1.0);
    _c->receiveMainMessageForTesting("vexal-dpr:1.5");
    auto *send = qobject_cast<SendToPhoneButton *>(_shell->layer("send"));
    auto *account = qobject_cast<AccountButton *>(_shell->layer("account"));
    QVERIFY(send);
    QVERIFY(account);
    QCOMPARE(send->scale(), 1.5);
    // The expected placement is computed with the same geometry at height 1000 and scale 1.5.
    const SidebarGeometry g(1000, 1.5);
    QCOMPARE(account->geometry(), g.accountButton().toRect());

    QTest::mouseClick(account, Qt::LeftButton, {}, account->rect().center());
    QVERIFY(_c->accountMenuOpen());
    auto *menu = qobject_cast<AccountMenuCard *>(_shell->layer("menu"));
    QVERIFY(menu);
    QCOMPARE(menu->geometry(),
             AccountMenuCard::place(_shell->size(), g.accountButton(), menu->sizeHint()).toRect());
    // The menu opens wholly above the account button.
    QVERIFY(menu->geometry().bottom() < account->geometry().top());

    // Choosing the row closes the menu first, then asks in a dialog.
    QTest::mouseClick(menu->switchAccountRow(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!_c->accountMenuOpen());
    QTRY_VERIFY(StudioDialogs::openDialog(_window.get()));
    auto *dialog = qobject_cast<StudioDialogOverlay *>(StudioDialogs::openDialog(_window.get()));
    QVERIFY(dialog);
    QCOMPARE(dialog->accessibleName(), QStringLiteral("Switch Google account"));
    // Answering no closes the dialog without switching accounts.
    dialog->finish(false);
  }
};

VEXAL_TEST_MAIN(StudioShellTest)
#include "tst_studio_shell.moc"
