// The studio controller's state machine with short product timers. The main view here is a real
// handle whose browser view is gone: every load and evaluation fails the way a lost view fails.

#include "platform/platform.h"
#include "platform/qt_facilities.h"
#include "platform/web/browser_profile.h"
#include "platform/web/web_view_handle.h"
#include "platform/window_manager.h"
#include "studio/app/image_collection.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_hosts.h"
#include "studio/web/studio_page.h"
#include "studio/web/studio_urls.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Test hosts that initTestCase points StudioHosts at; home is the studio page with a query.
const QString gemini = QStringLiteral("https://gemini.test");
const QString accounts = QStringLiteral("https://accounts.test");
const QString home = gemini + QStringLiteral("/share/abc?skid=1");

// The controller's clock (timings.clock) reads this value. Tests push it forward by hand, so the
// time between two keys is exactly what a row sets, while QTimer-based timers still run on real
// time.
qint64 fakeNow = 0;

}  // namespace

class StudioControllerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<StudioController> _c;
  // A handle with no view behind it, so every load and script the controller sends through it
  // fails.
  std::unique_ptr<web::WebViewHandle> _goneView;
  // URLs the controller asked to open outside the application.
  QList<QUrl> _opened;
  QWidget _window;
  // Filled once in initTestCase and passed to each controller that make builds.
  StudioController::Timings _timings;

  // embedded gives the controller home as its page; false gives it none, which is the standalone
  // case.
  StudioController &make(bool embedded = true) {
    _c = std::make_unique<StudioController>(embedded ? std::optional<QString>(home) : std::nullopt,
                                            StudioController::TokenSource{}, nullptr, _timings);
    // Records each request to open a URL outside, for newWindowsAreRouted.
    connect(_c.get(), &StudioController::externalOpenRequested, this,
            [this](const QUrl &u) { _opened << u; });
    return *_c;
  }
  // A controller whose main view exists but is gone, currently on the studio page.
  StudioController &makeOnGemini() {
    StudioController &c = make();
    // A handle on no view, standing for a main view whose browser is gone.
    _goneView = std::make_unique<web::WebViewHandle>(nullptr);
    c.onMainCreated(_goneView.get());
    // Puts the main view on the studio page, which the rules for ready and image messages require.
    c.onMainLoadStart(home);
    return c;
  }

 private slots:
  void initTestCase() {
    // Points every host check at the test hosts defined at the top of this file.
    StudioHosts::setForTesting(
        {gemini, accounts, "https://myaccount.test", "https://accounts.youtube.test", home});
    // Short timers: an 80 ms watchdog lets a slot see three expiries in well under a second.
    _timings.watchdog = 80ms;
    _timings.readyDelay = 40ms;
    _timings.collectWindow = 150ms;
    _timings.probeInterval = 20ms;
    _timings.probeTimeout = 50ms;
    // Time-based gates read fakeNow instead of the wall clock.
    _timings.clock = [] { return fakeNow; };
    _window.resize(400, 300);
    // Gives the controller a window manager over this window, which F11 acts on.
    registerQtFacilities(&_window);
  }
  // The controller is destroyed before the view handle it was given, so it never holds a handle
  // that no longer exists.
  void cleanup() {
    _c.reset();
    _goneView.reset();
    _opened.clear();
  }

  // ---- splash and watchdog ----

  void watchdogEscalatesThenWaitsForF5() {
    StudioController &c = make();
    QSignalSpy cycles(&c, &StudioController::splashGenerationChanged);
    QSignalSpy texts(&c, &StudioController::splashStatusChanged);
    // The first cycle: generation 1, with the 80 ms watchdog armed.
    c.showSplash();
    QCOMPARE(c.splashGeneration(), 1);
    // First expiry: a new cycle and a reload (no view yet, so the home page is queued).
    QTRY_COMPARE(c.stuckCount(), 1);
    QCOMPARE(c.splashGeneration(), 2);
    QCOMPARE(c.pendingMainUrl(), std::optional(home));
    // Second: Google's sign-in page, continuing to the studio page.
    QTRY_COMPARE(c.stuckCount(), 2);
    QCOMPARE(c.splashGeneration(), 3);
    // googleSignInUrl(home) names home as the place the sign-in continues to.
    QCOMPARE(c.pendingMainUrl(), std::optional(googleSignInUrl(home)));
    // Third: the message, and no further cycle.
    QTRY_COMPARE(c.stuckCount(), 3);
    QVERIFY(c.splashStatus()->startsWith("VEXAL Studio couldn't load.\nCheck your internet"));
    // The third expiry starts no cycle, so the generation stays at 3.
    QCOMPARE(c.splashGeneration(), 3);
    QTest::qWait(200);  // more than two watchdog periods: nothing may happen without F5
    QCOMPARE(c.stuckCount(), 3);
    QVERIFY(c.splashVisible());

    // F5 gives one more cycle, after which the message is back at once.
    fakeNow += 1000;
    c.handleShortcut("f5", KeySource::native);
    // F5 starts cycle 4 and clears the message while it tries again.
    QTRY_COMPARE(c.splashGeneration(), 4);
    QVERIFY(!c.splashStatus().has_value());
    // One watchdog period later the message returns, without going back through the home and
    // sign-in reloads.
    QTRY_COMPARE(c.stuckCount(), 4);
    QVERIFY(c.splashStatus().has_value());
    QCOMPARE(c.splashGeneration(), 4);
    // Each cycle and each status text emit a signal; the cycles and at least one message give five
    // or more.
    QVERIFY(cycles.size() + texts.size() >= 5);
  }

  // Each showSplash starts a cycle and replaces the watchdog. With shows at 0, 40 and 80 ms, only
  // the last watchdog, due at 160 ms, expires.
  void aNewCycleReplacesTheRunningWatchdog() {
    StudioController &c = make();
    c.showSplash();
    QTest::qWait(40);
    c.showSplash();
    QTest::qWait(40);
    c.showSplash();
    QTRY_COMPARE(c.stuckCount(), 1);
    // Only the newest cycle's watchdog fired: one new cycle after the three shown.
    QCOMPARE(c.splashGeneration(), 4);
  }

  void aGeminiLoadStartShowsTheSplashOnlyWhenHidden() {
    StudioController &c = make();
    c.showSplash();
    // The splash is already up, so a load of the studio page starts no second cycle.
    c.onMainLoadStart(home);
    QCOMPARE(c.splashGeneration(), 1);
    c.hideSplash();
    // With the splash hidden, a load on the studio page (here home with a fragment) covers it
    // again as cycle 2.
    c.onMainLoadStart(home + "#x");
    QCOMPARE(c.splashGeneration(), 2);
    QVERIFY(c.splashVisible());
    // An ordinary page uncovers as soon as it has loaded; the studio page does not.
    c.onMainLoadStop(home);
    // The studio page keeps the splash up until it reports ready.
    QVERIFY(c.splashVisible());
    c.onMainLoadStop(accounts + "/ServiceLogin");
    QVERIFY(!c.splashVisible());
  }

  // Each row says whether a new cycle begins or the main view leaves the studio page after ready,
  // and whether the splash ends up uncovered.
  void readyUncoversOnlyItsOwnCycle_data() {
    QTest::addColumn<bool>("newCycle");
    QTest::addColumn<bool>("leaveGemini");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("same cycle") << false << false << true;
    QTest::newRow("a newer cycle began") << true << false << false;
    QTest::newRow("main view left the studio page") << false << true << false;
  }
  void readyUncoversOnlyItsOwnCycle() {
    QFETCH(bool, newCycle);
    QFETCH(bool, leaveGemini);
    QFETCH(bool, hidden);
    StudioController &c = makeOnGemini();
    c.showSplash();
    // Set to 2 so that the reset done by ready is visible.
    c.setStuckCountForTesting(2);
    // Ready resets stuckCount and uncovers the splash only after readyDelay, and only if its cycle
    // is still current and the view is still on the studio page.
    c.receiveMainMessageForTesting("vexal-ready");
    QCOMPARE(c.stuckCount(), 0);
    // A newer cycle makes the pending uncover stale.
    if (newCycle) c.showSplash();
    // Leaving the studio page makes it stale as well.
    if (leaveGemini) c.onMainHistory(accounts + "/x");
    if (hidden) {
      QTRY_VERIFY(!c.splashVisible());
    } else {
      // Three readyDelays (120 ms) is well past the moment the uncover would have happened.
      QTest::qWait(3 * c.timings().readyDelay.count());
      QVERIFY(c.splashVisible());
    }
  }

  // ---- messages ----

  void mainMessagesFollowTheirRules_data() {
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("expectedPending");  // what the main view was asked to load last
    QTest::addColumn<bool>("panelVisibleAfter");
    const QString signin = accounts + "/ServiceLogin?continue=x";
    // A sign-in address on the accounts host is loaded as sent.
    QTest::newRow("sign-in to Google's host")
        << home << QStringList{"vexal-signin:" + signin} << signin << true;
    // A sign-in address on any other host is replaced by googleSignInUrl(home).
    QTest::newRow("sign-in elsewhere is replaced")
        << home << QStringList{"vexal-signin:https://evil.test/login"} << googleSignInUrl(home)
        << true;
    // Only the first sign-in of a ready cycle redirects. The second is ignored, and the pending
    // URL stays the first.
    QTest::newRow("one redirect per ready cycle")
        << home << QStringList{"vexal-signin:" + signin, "vexal-signin:" + accounts + "/other"}
        << signin << true;
    // A vexal-ready between the two allows the second redirect.
    QTest::newRow("ready re-arms the redirect")
        << home
        << QStringList{"vexal-signin:" + signin, "vexal-ready",
                       "vexal-signin:" + accounts + "/other"}
        << accounts + "/other" << true;
    // The main view is off the studio page, so the sign-in message is ignored and nothing is
    // pending.
    QTest::newRow("sign-in off the studio page is ignored")
        << accounts + "/x" << QStringList{"vexal-signin:" + signin} << "" << true;
    // A sidebar click on the studio page hides the side panel; off that page the panel stays.
    QTest::newRow("sidebar click hides the panel")
        << home << QStringList{"vexal-sidebar-click"} << "" << false;
    QTest::newRow("sidebar click off the studio page")
        << accounts + "/x" << QStringList{"vexal-sidebar-click"} << "" << true;
    // Escape hides the panel whatever page sends it.
    QTest::newRow("escape key from any page")
        << accounts + "/x" << QStringList{"vexal-key:esc"} << "" << false;
    // None of these change the pending URL or the panel: a near miss of a known message, plain
    // text, broken JSON, a JSON array, and an object of a type these rules do not act on.
    QTest::newRow("not a message")
        << home
        << QStringList{"vexal-readyX", "hello", "{bad json", "[1]",
                       "{\"type\":\"vexal-download\",\"data\":\"http://x/y\"}"}
        << "" << true;
  }
  void mainMessagesFollowTheirRules() {
    QFETCH(QString, pageUrl);
    QFETCH(QStringList, messages);
    QFETCH(QString, expectedPending);
    QFETCH(bool, panelVisibleAfter);
    StudioController &c = make();
    // Sets the page the messages come from.
    c.onMainLoadStart(pageUrl);
    // The panel is opened first, so the hiding rules have something to hide.
    QVERIFY(c.openPanel("https://www.pinterest.com/"));
    fakeNow += 1000;
    for (const QString &m : messages) c.receiveMainMessageForTesting(m);
    // An empty expectation means nothing was queued.
    QCOMPARE(c.pendingMainUrl().value_or(QString()), expectedPending);
    // The panel may change after the call returns, so its state is polled.
    QTRY_COMPARE(c.panelVisible(), panelVisibleAfter);
  }

  // ---- liveness probe and renderer loss ----

  void threeFailedProbesCountAsRendererLoss_data() {
    // Rows for the probe with no dialog and with a script dialog open on the page.
    QTest::addColumn<bool>("dialogOpen");
    QTest::newRow("no dialog") << false;
    QTest::newRow("a script dialog is open") << true;
  }
  void threeFailedProbesCountAsRendererLoss() {
    QFETCH(bool, dialogOpen);
    StudioController &c = make();
    // A 60 s watchdog cannot expire during the slot, so any new cycle here comes from the probe.
    c.timings().watchdog = 60s;
    _goneView = std::make_unique<web::WebViewHandle>(nullptr);
    c.onMainCreated(_goneView.get());
    // start() reads its data folder from VEXAL_DATA_DIR. The variable is unset right after, so no
    // later slot inherits it.
    qputenv("VEXAL_DATA_DIR", (testsupport::homeDir() + "/studio-data").toUtf8());
    QVERIFY(testsupport::awaitTask(c.start()));
    qunsetenv("VEXAL_DATA_DIR");
    // start finished and the controller is ready, even though the view is gone.
    QVERIFY(c.ready());
    QVERIFY(!c.splashStatus().has_value());
    // An alert opening on the page marks a dialog as open.
    if (dialogOpen) emit _goneView->scriptDialogOpening(web::BrowserPage::DialogKind::alert, "hi");
    QCOMPARE(c.pageDialogOpen(), dialogOpen);
    const int generation = c.splashGeneration();
    if (dialogOpen) {
      // Ticks are skipped while the page waits for its dialog.
      QTest::qWait(10 * c.timings().probeInterval.count());
      QCOMPARE(c.splashGeneration(), generation);
      QCOMPARE(c.probeFailures(), 0);
      // Closing the dialog lets the probes run again.
      emit _goneView->scriptDialogClosed();
      QVERIFY(!c.pageDialogOpen());
    }
    // Three failures in a row: splash and reload, and the count starts again.
    QTRY_COMPARE(c.splashGeneration(), generation + 1);
    // The failure count starts again after the loss.
    QVERIFY(c.probeFailures() < 3);
    QVERIFY(c.splashVisible());
  }

  // Rows for embedded, where the message stays on the splash, and standalone, where the process is
  // asked to quit with 0.
  void aMissingBrowserEngineStopsTheStart_data() {
    QTest::addColumn<bool>("embedded");
    QTest::newRow("embedded: a message on the splash") << true;
    QTest::newRow("standalone: the process ends with 0") << false;
  }
  void aMissingBrowserEngineStopsTheStart() {
    QFETCH(bool, embedded);
    std::optional<int> quitCode;
    // A path with no browser process behind it, so the engine cannot start.
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
    qputenv("VEXAL_DATA_DIR", (testsupport::homeDir() + "/studio-data").toUtf8());
    StudioController &c = make(embedded);
    connect(&c, &StudioController::quitRequested, this, [&quitCode](int code) { quitCode = code; });
    // start() still finishes without the engine.
    const bool finished = testsupport::awaitTask(c.start());
    qunsetenv("QTWEBENGINEPROCESS_PATH");
    qunsetenv("VEXAL_DATA_DIR");
    QVERIFY(finished);
    QVERIFY(!c.ready());
    // No page scripts were set up without the engine.
    QVERIFY(!c.scripts());
    if (embedded) {
      QCOMPARE(c.splashStatus(),
               std::optional<QString>("VEXAL Studio needs the Qt WebEngine browser engine."));
      QVERIFY(c.splashVisible());
      QVERIFY(!quitCode);
      // No watchdog runs behind the message.
      const int generation = c.splashGeneration();
      // Three watchdog periods pass with no new cycle and no stuck count.
      QTest::qWait(3 * c.timings().watchdog.count());
      QCOMPARE(c.splashGeneration(), generation);
      QCOMPARE(c.stuckCount(), 0);
    } else {
      // In standalone mode, quitRequested carried 0.
      QCOMPARE(quitCode, std::optional(0));
    }
  }

  // Something touched the browser profile before the studio started: its cookies and sign-ins
  // live outside the studio data folder, and the diagnostics log says so.
  void aBrowserProfileOutsideTheDataFolderIsReported() {
    // The profile path may already have been set by an earlier slot. If not, it is set to a folder
    // outside the data folder chosen next.
    if (web::BrowserProfile::storagePath().isEmpty())
      QVERIFY(web::BrowserProfile::setStoragePath(testsupport::homeDir() + "/elsewhere"));
    const QString diag = testsupport::homeDir() + "/diag-profile";
    qputenv("VEXAL_DATA_DIR", (testsupport::homeDir() + "/other-data").toUtf8());
    // VEXAL_DIAG names the folder the diagnostics log is written into.
    qputenv("VEXAL_DIAG", diag.toUtf8());
    StudioController &c = make();
    const bool started = testsupport::awaitTask(c.start());
    qunsetenv("VEXAL_DATA_DIR");
    qunsetenv("VEXAL_DIAG");
    QVERIFY(started);
    // The data folder follows VEXAL_DATA_DIR.
    QCOMPARE(c.dataDir(), testsupport::homeDir() + "/other-data");
    QFile log(diag + "/browser.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The log must contain the report line and a path ending other-data/browser; on failure the
    // whole text is printed.
    QVERIFY2(text.contains("browser profile outside the data folder: ") &&
                 text.contains("other-data/browser"),
             qPrintable(text));
  }

  void rendererLossShowsTheSplashAndReloads() {
    StudioController &c = make();
    c.hideSplash();
    // Puts the main view on about:blank.
    c.onMainHistory("about:blank");
    // Renderer loss shows the splash as cycle 1.
    c.onMainRendererGone();
    QVERIFY(c.splashVisible());
    QCOMPARE(c.splashGeneration(), 1);
    // A blank page is not reloaded: the studio page is loaded instead.
    QCOMPARE(c.pendingMainUrl(), std::optional(home));
  }

  void loadBeforeTheViewExistsHappensOnceWhenItDoes() {
    StudioController &c = make();
    // Marked ready, so openEmbeddedUrl is acted on.
    c.markReadyForTesting();
    c.openEmbeddedUrl("https://gemini.test/a");
    // A second load before the view exists replaces the first, so only b stays pending.
    c.openEmbeddedUrl("https://gemini.test/b");
    QCOMPARE(c.pendingMainUrl(), std::optional<QString>("https://gemini.test/b"));
    QVERIFY(!c.currentMainUrl());
    _goneView = std::make_unique<web::WebViewHandle>(nullptr);
    // Creating the view loads the pending URL once and clears it.
    c.onMainCreated(_goneView.get());
    QVERIFY(!c.pendingMainUrl());
    QCOMPARE(c.currentMainUrl(), std::optional<QString>("https://gemini.test/b"));
  }

  void embeddedUrlChangesOnlyWhenReadyAndDifferent() {
    StudioController &c = make();
    c.openEmbeddedUrl(gemini + "/other");
    // Before ready, the home URL does not change.
    QCOMPARE(c.homeUrl(), home);  // not ready yet
    c.markReadyForTesting();
    c.openEmbeddedUrl(home);
    // A URL equal to home starts no cycle.
    QCOMPARE(c.splashGeneration(), 0);
    c.openEmbeddedUrl(gemini + "/other");
    // A different URL becomes home and is loaded under a new splash cycle.
    QCOMPARE(c.homeUrl(), gemini + "/other");
    QCOMPARE(c.splashGeneration(), 1);
    QCOMPARE(c.pendingMainUrl(), std::optional(gemini + "/other"));
  }

  // ---- shortcuts ----

  void shortcutsAreDebouncedAndGated_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("reloads");      // F5 acting on the main page (new splash cycles)
    QTest::addColumn<int>("fullScreens");  // F11 toggles
    // F5 natively and again from the page 100 ms later count as one press: the debounce is per key
    // name, whatever the source.
    QTest::newRow("same key, native then page, within 250 ms")
        << "f5" << 100 << "f5" << true << 1 << 0;
    // A gap of 249 ms is still inside the window.
    QTest::newRow("same key 249 ms apart") << "f5" << 249 << "f5" << true << 1 << 0;
    // At 250 ms the second press acts, so a gap of exactly 250 ms passes the debounce.
    QTest::newRow("same key 250 ms apart") << "f5" << 250 << "f5" << true << 2 << 0;
    // The debounce is per key, so F5 and F11 at the same instant both act.
    QTest::newRow("two keys at once") << "f5" << 0 << "f11" << true << 1 << 1;
    // While the application is inactive, neither key acts.
    QTest::newRow("inactive: F5 does nothing") << "f5" << 300 << "f5" << false << 0 << 0;
    QTest::newRow("inactive: F11 does nothing either") << "f11" << 300 << "f11" << false << 0 << 0;
    // Escape with no panel open reloads nothing and leaves the window as it is.
    QTest::newRow("escape with the panel hidden") << "esc" << 300 << "esc" << true << 0 << 0;
    // Unknown key names do nothing.
    QTest::newRow("unknown key") << "f6" << 0 << "x" << true << 0 << 0;
  }
  void shortcutsAreDebouncedAndGated() {
    QFETCH(QString, first);
    QFETCH(int, gapMs);
    QFETCH(QString, second);
    QFETCH(bool, active);
    QFETCH(int, reloads);
    QFETCH(int, fullScreens);
    StudioController &c = make();
    c.setActive(active);
    WindowManager &windows = Platform::windowManager();
    const bool fullBefore = windows.isFullScreen();
    int toggles = 0;
    // Keeps the clock moving forward across rows.
    fakeNow += 10000;
    c.handleShortcut(first, KeySource::native);
    // Lets deferred work, such as a full-screen change, happen before the window is checked.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    if (windows.isFullScreen() != fullBefore) ++toggles;
    // The gap is set on the fake clock, which is what the debounce reads.
    fakeNow += gapMs;
    const bool fullMiddle = windows.isFullScreen();
    c.handleShortcut(second, KeySource::main);
    QCoreApplication::processEvents();
    if (windows.isFullScreen() != fullMiddle) ++toggles;
    // A fresh controller is at generation 0 with no splash shown, so the generation counts the F5
    // reloads.
    QCOMPARE(c.splashGeneration(), reloads);
    QCOMPARE(toggles, fullScreens);
    // Leaves the window out of full screen for the next row.
    if (windows.isFullScreen()) windows.setFullScreen(false);
  }

  // Key names come from pages; names that are not the host's keys leave no trace.
  void unknownKeyNamesAreNotRemembered() {
    StudioController &c = make();
    // A thousand key names a page could send, none of them one of the host's keys.
    for (int i = 0; i < 1000; ++i) c.handleShortcut(QStringLiteral("k%1").arg(i), KeySource::main);
    c.handleShortcut(QStringLiteral("esc"), KeySource::main);
    // Only esc is stored, so the map stays bounded by the known keys.
    QCOMPARE(c.lastShortcutAt().keys(), QStringList{"esc"});
  }

  void f5ReloadsThePanelWhenThePanelHasTheKeyboard_data() {
    // The source is stored as an int in the row and cast back to KeySource.
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("splashCycles");
    QTest::newRow("key from the panel") << int(KeySource::panel) << 0;
    QTest::newRow("key from the main page") << int(KeySource::main) << 1;
  }
  void f5ReloadsThePanelWhenThePanelHasTheKeyboard() {
    QFETCH(int, source);
    QFETCH(int, splashCycles);
    StudioController &c = make();
    QVERIFY(c.openPanel("https://www.pinterest.com/"));
    fakeNow += 10000;
    // F5 from the panel reloads the panel and starts no splash cycle; from the main page it
    // reloads the studio page under a new cycle.
    c.handleShortcut("f5", KeySource(source));
    QCoreApplication::processEvents();
    // The panel holds the keyboard only when the key came from it.
    QCOMPARE(c.panelFocused(), KeySource(source) == KeySource::panel);
    QCOMPARE(c.splashGeneration(), splashCycles);
  }

  // Keys a page in the side panel sends: Escape and F5 act on the panel, nothing else acts.
  void panelKeysActOnThePanelOnly_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("panelShown");
    QTest::addColumn<bool>("panelAfter");
    QTest::addColumn<int>("splashCycles");  // the studio page reloaded or sent home
    QTest::addColumn<int>("fullScreens");
    QTest::newRow("Escape closes the panel") << "esc" << true << false << 0 << 0;
    QTest::newRow("F5 with the panel hidden reloads nothing") << "f5" << false << false << 0 << 0;
    // Home from the panel leaves the studio page alone and the panel open.
    QTest::newRow("Home does not leave the studio page") << "home" << true << true << 0 << 0;
    QTest::newRow("F11 does not change the window") << "f11" << true << true << 0 << 0;
  }
  void panelKeysActOnThePanelOnly() {
    QFETCH(QString, key);
    QFETCH(bool, panelShown);
    QFETCH(bool, panelAfter);
    QFETCH(int, splashCycles);
    QFETCH(int, fullScreens);
    StudioController &c = make();
    // Marked ready, so a key that could reload or send home would act if it were allowed to.
    c.markReadyForTesting();
    // Cycles are counted from here, after any that becoming ready started.
    const int cyclesBefore = c.splashGeneration();
    if (panelShown) QVERIFY(c.openPanel("https://www.pinterest.com/"));
    WindowManager &windows = Platform::windowManager();
    const bool fullBefore = windows.isFullScreen();
    fakeNow += 10000;
    // Every key in these rows comes from the panel.
    c.handleShortcut(key, KeySource::panel);
    QCoreApplication::processEvents();
    QCOMPARE(c.panelVisible(), panelAfter);
    QCOMPARE(c.splashGeneration() - cyclesBefore, splashCycles);
    QCOMPARE(int(windows.isFullScreen() != fullBefore), fullScreens);
    if (windows.isFullScreen()) windows.setFullScreen(false);
  }

  // ---- pixel ratio ----

  void pageScaleIsClampedAndSmallChangesAreIgnored_data() {
    QTest::addColumn<double>("hostDpr");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("page");
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("notified");
    // pageScale is the page's pixel ratio over the host's: 2.0 / 1.25 = 1.6.
    QTest::newRow("2.0 over 1.25") << 1.25 << 1.0 << 2.0 << 1.6 << true;
    // A change of 0.005 is too small, so the scale stays 1.6; the 0.02 change in the next row is
    // taken.
    QTest::newRow("1.6 to 1.605 is ignored") << 1.0 << 1.6 << 1.605 << 1.6 << false;
    QTest::newRow("1.6 to 1.62 is taken") << 1.0 << 1.6 << 1.62 << 1.62 << true;
    // 10.0 / 1.0 = 10 is clamped to 5.
    QTest::newRow("upper clamp") << 1.0 << 1.0 << 10.0 << 5.0 << true;
    // 0.1 / 2.0 = 0.05 is clamped to 0.25.
    QTest::newRow("lower clamp") << 2.0 << 1.0 << 0.1 << 0.25 << true;
    // A zero or negative ratio is ignored outright.
    QTest::newRow("zero ignored") << 1.0 << 1.0 << 0.0 << 1.0 << false;
    QTest::newRow("negative ignored") << 1.0 << 1.0 << -2.0 << 1.0 << false;
  }
  void pageScaleIsClampedAndSmallChangesAreIgnored() {
    QFETCH(double, hostDpr);
    QFETCH(double, before);
    QFETCH(double, page);
    QFETCH(double, after);
    QFETCH(bool, notified);
    StudioController &c = make();
    // Puts the main view on the studio page, whose dpr messages count.
    c.onMainHistory(home);
    c.setHostDpr(hostDpr);
    // The first message sets the starting scale: before × hostDpr, divided by hostDpr, gives
    // before.
    c.receiveMainMessageForTesting("vexal-dpr:" + QString::number(before * hostDpr));
    // The spy starts after the first message, so it sees only the change under test.
    QSignalSpy spy(&c, &StudioController::pageScaleChanged);
    c.receiveMainMessageForTesting("vexal-dpr:" + QString::number(page));
    // Compared with a tolerance, because the ratio is computed in floating point.
    QVERIFY(qAbs(c.pageScale() - after) < 1e-9);
    QCOMPARE(!spy.isEmpty(), notified);
  }

  // ---- image collection ----

  void imageCollectionGathersItsWindowOnly() {
    StudioController &c = makeOnGemini();
    QSignalSpy spy(&c, &StudioController::collectingImagesChanged);
    std::optional<QVariantList> first;
    // The first collection delivers its list through then() when its window closes.
    c.collectPageImages().then([&first](QVariantList l) { first = l; });
    QVERIFY(c.collectingImages());
    // A second collection while one runs gets nothing, at once.
    const auto second = testsupport::awaitTask(c.collectPageImages(), 50);
    QVERIFY(second.has_value());
    QVERIFY(second->isEmpty());
    c.receiveMainMessageForTesting(
        "{\"type\":\"vexal-images\",\"items\":[{\"src\":\"data:image/"
        "png;base64,AAAA\",\"name\":\"a.png\"},{\"src\":\"https://img.test/b.jpg\"}]}");
    // items is not a list, so this answer adds nothing, while the other two answers are kept.
    c.receiveMainMessageForTesting("{\"type\":\"vexal-images\",\"items\":\"not a list\"}");
    c.receiveMainMessageForTesting(
        "{\"type\":\"vexal-images\",\"items\":[{\"src\":\"https://img.test/c.jpg\"}]}");
    // The 150 ms window closes and hands over all three items in arrival order.
    QTRY_VERIFY(first.has_value());
    QVERIFY(!c.collectingImages());
    // The collection is emptied once its items are handed over.
    QVERIFY(!c.collectedImages());
    QCOMPARE(first->size(), 3);
    QCOMPARE(first->at(0).toMap().value("name").toString(), QStringLiteral("a.png"));
    QCOMPARE(first->at(2).toMap().value("src").toString(),
             QStringLiteral("https://img.test/c.jpg"));
    // Late answers are dropped.
    c.receiveMainMessageForTesting(
        "{\"type\":\"vexal-images\",\"items\":[{\"src\":\"https://img.test/late.jpg\"}]}");
    // An answer that arrives after the window has closed is not kept.
    QVERIFY(!c.collectedImages());
    // collectingImagesChanged fired at least at the start and at the end.
    QVERIFY(spy.size() >= 2);
  }

  // A long picture address arrives in parts ahead of the item that names it; parts that do not
  // add up, that pass a cap or that name no picture leave that picture out, and the next one in.
  void imagePartsAreJoinedOrLeftOut_data() {
    QTest::addColumn<QStringList>("parts");  // image,at,total,data
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("joined");  // empty: left out
    // 26 characters: "data:image/png" is 14 and ";base64,AAAA" is 12, so parts at 0 and 14 of a
    // total of 26 join exactly.
    const QString ok = "data:image/png;base64,AAAA";
    QTest::newRow("in order") << QStringList{"1,0,26,data:image/png", "1,14,26,;base64,AAAA"}
                              << "vexal-parts:1" << ok;
    QTest::newRow("one part") << QStringList{"2,0,26," + ok} << "vexal-parts:2" << ok;
    // The first part is 13 characters long, so position 13 is missing before the part at 14.
    QTest::newRow("a gap") << QStringList{"1,0,26,data:image/pn", "1,14,26,;base64,AAAA"}
                           << "vexal-parts:1" << "";
    // The second part starts at 13, inside the first.
    QTest::newRow("overlapping parts")
        << QStringList{"1,0,26,data:image/png", "1,13,26,;base64,AAAA"} << "vexal-parts:1" << "";
    // Parts must arrive in order, so the part at 0 arriving second is not accepted.
    QTest::newRow("the second part first")
        << QStringList{"1,14,26,;base64,AAAA", "1,0,26,data:image/png"} << "vexal-parts:1" << "";
    QTest::newRow("short of the total") << QStringList{"1,0,26,data:image/png"} << "vexal-parts:1"
                                        << "";
    // 26 characters arrive against a total of 20.
    QTest::newRow("past the total") << QStringList{"1,0,20," + ok} << "vexal-parts:1" << "";
    // The second part claims a total of 27.
    QTest::newRow("the total changes")
        << QStringList{"1,0,26,data:image/png", "1,14,27,;base64,AAAA"} << "vexal-parts:1" << "";
    // A total one above maxPictureChars is refused before anything is joined.
    QTest::newRow("over the picture cap")
        << QStringList{"1,0," + QString::number(ImageCollection::maxPictureChars + 1) + "," + ok}
        << "vexal-parts:1" << "";
    // The parts belong to image 2, but the item names image 1.
    QTest::newRow("another picture's parts") << QStringList{"2,0,26," + ok} << "vexal-parts:1"
                                             << "";
    // The reference needs a whole non-negative number, and so does each part's place.
    QTest::newRow("no number") << QStringList{"1,0,26," + ok} << "vexal-parts:x" << "";
    QTest::newRow("negative image") << QStringList{"-1,0,26," + ok} << "vexal-parts:-1" << "";
    QTest::newRow("fractional place") << QStringList{"1,0.5,26," + ok} << "vexal-parts:1" << "";
  }

  void imagePartsAreJoinedOrLeftOut() {
    QFETCH(QStringList, parts);
    QFETCH(QString, reference);
    QFETCH(QString, joined);
    StudioController &c = makeOnGemini();
    QVariantList announced;
    // Each kept item is announced with the index it takes in the final list, in order.
    connect(&c.pageImages(), &ImageCollection::itemKept, this,
            [&announced](qsizetype index, const QVariant &item) {
              QCOMPARE(index, announced.size());
              announced.append(item);
            });
    std::optional<QVariantList> got;
    c.collectPageImages().then([&got](QVariantList l) { got = l; });
    for (const QString &part : parts) {
      // The fields are image, at, total, then data; the data is joined back in case it held
      // commas.
      const QStringList f = part.split(u',');
      c.receiveMainMessageForTesting(
          QStringLiteral("{\"type\":\"vexal-image-part\",\"image\":%1,\"at\":%2,\"total\":%3,"
                         "\"data\":\"%4\"}")
              .arg(f[0], f[1], f[2], f.mid(3).join(u',')));
    }
    // The item whose src is vexal-parts:N takes the joined address, or is left out.
    c.receiveMainMessageForTesting(
        QStringLiteral("{\"type\":\"vexal-images\",\"items\":[{\"src\":\"%1\",\"name\":\"long\"}]}")
            .arg(reference));
    // A plain item after it is always kept, which shows that a refused picture spoils nothing
    // after it.
    c.receiveMainMessageForTesting(
        "{\"type\":\"vexal-images\",\"items\":[{\"src\":\"https://img.test/next.jpg\"}]}");
    QTRY_VERIFY(got.has_value());
    QStringList sources;
    for (const QVariant &item : *got) sources << item.toMap().value("src").toString();
    QStringList expected{"https://img.test/next.jpg"};
    // An empty expectation means the long picture was left out.
    if (!joined.isEmpty()) expected.prepend(joined);
    QCOMPARE(sources, expected);
    // Each picture was announced as it was kept, joined, for reading ahead.
    QCOMPARE(announced, *got);
  }

  // ---- new windows ----

  void newWindowsAreRouted_data() {
    QTest::addColumn<bool>("fromPanel");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("sunk");
    QTest::addColumn<bool>("panelOpen");
    QTest::addColumn<bool>("external");
    // A window with no URL becomes a sign-in popup.
    QTest::newRow("main: no url") << false << "<none>" << true << false << false << false;
    QTest::newRow("main: about:blank") << false << "about:blank" << true << false << false << false;
    QTest::newRow("main: google sign-in")
        << false << accounts + "/signin" << true << false << false << false;
    // Another site opened from the main view is sunk, and its URL opens in the side panel.
    QTest::newRow("main: other site")
        << false << "https://www.pinterest.com/pin/1" << false << true << true << false;
    // A mail link from the main view is sunk and handed outside.
    QTest::newRow("main: mail link")
        << false << "mailto:help@vexal.test" << false << true << false << true;
    // From the panel, the same link is sunk and not handed outside.
    QTest::newRow("panel: mail link")
        << true << "mailto:help@vexal.test" << false << true << false << false;
    // A sign-in window from the panel is a popup too.
    QTest::newRow("panel: sign-in")
        << true << accounts + "/signin" << true << false << false << false;
  }
  void newWindowsAreRouted() {
    QFETCH(bool, fromPanel);
    QFETCH(QString, url);
    QFETCH(bool, popup);
    QFETCH(bool, sunk);
    QFETCH(bool, panelOpen);
    QFETCH(bool, external);
    StudioController &c = make();
    QList<int> popups;
    connect(&c, &StudioController::signInPopupRequested, this,
            [&popups](const web::NewWindowRequest &r) { popups << r.windowId; });
    c.onMainHistory(home);
    // The studio's page class of the view the window comes from sorts it.
    QWebEngineView view;
    auto *page = new StudioPage(fromPanel ? StudioPage::Sender::panel : StudioPage::Sender::main,
                                web::BrowserSettings{}, &view);
    view.setPage(page);
    // A handle on a real view, unlike the gone handles elsewhere in this file.
    web::WebViewHandle handle(&view);
    if (fromPanel)
      c.onPanelCreated(&handle);
    else
      c.onMainCreated(&handle);
    web::NewWindowRequest request;
    if (url != "<none>") request.url = QUrl(url);
    // The id that the popup and sink lists are checked for.
    request.windowId = 4242;
    request.userInitiated = true;  // a click
    request.opener = QUrl(home);
    emit page->createWindowRequested(request);
    // Every window goes to exactly one place.
    QCOMPARE(popups.size() + c.sinkWindows().count(4242), 1);
    QCOMPARE(!popups.isEmpty(), popup);
    QCOMPARE(c.sinkWindows().contains(4242), sunk);
    QCOMPARE(c.panelVisible(), panelOpen);
    // The panel opens on the URL the window asked for.
    if (panelOpen) QCOMPARE(c.panelInitialUrl(), std::optional(url));
    QCOMPARE(!_opened.isEmpty(), external);
    // Releasing the window removes it from the sink.
    c.releaseSinkWindow(4242);
    QVERIFY(!c.sinkWindows().contains(4242));
  }

  void panelOpensOnlyWebPages() {
    StudioController &c = make();
    // Only web addresses open the panel, so ftp is refused and mounts nothing.
    QVERIFY(!c.openPanel("ftp://x.test/"));
    QVERIFY(!c.panelMounted());
    QVERIFY(c.openPanel("https://a.test/1"));
    QVERIFY(c.panelMounted() && c.panelVisible());
    // Hiding the panel keeps it mounted.
    c.hidePanel();
    QVERIFY(!c.panelVisible() && c.panelMounted());
    // Before the panel's view exists, a second URL waits for it.
    QVERIFY(c.openPanel("https://b.test/2"));
    QCOMPARE(c.pendingPanelUrl(), std::optional<QString>("https://b.test/2"));
    // The first URL stays the panel's initial URL.
    QCOMPARE(c.panelInitialUrl(), std::optional<QString>("https://a.test/1"));
  }

  void switchingAccountsWithoutAShellDoesNothing() {
    StudioController &c = make();
    c.setAccountMenuOpen(true);
    // The task finishes even though there is nothing to switch with.
    QVERIFY(testsupport::awaitTask(c.switchGoogleAccount()));
    // The menu is closed, and no reload or new cycle follows.
    QVERIFY(!c.accountMenuOpen());
    QCOMPARE(c.splashGeneration(), 0);
    QVERIFY(!c.pendingMainUrl());
  }

  void hostEventScriptEncodesTheText() {
    // The text goes in as a JSON string: the double quote and the newline are escaped, while the
    // single quote and </script> are left as they are.
    QCOMPARE(StudioController::hostEventScript("a'b\"c\n</script>"),
             QStringLiteral("window.dispatchEvent(new MessageEvent('vexal-host', {data: "
                            "\"a'b\\\"c\\n</script>\"}));"));
  }
};

VEXAL_TEST_MAIN(StudioControllerTest)
#include "tst_studio_controller.moc"
