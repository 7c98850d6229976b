// Sign-in popups and window sinks: the windows a studio page opens, taken over by a popup's view
// or by an invisible sink, against a real engine and pages served on loopback.

#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"
#include "studio/app/studio_controller.h"
#include "studio/surface/studio_shell.h"
#include "studio/web/auth_popup.h"
#include "studio/web/popup_sinks.h"
#include "studio/web/studio_page.h"
#include "studio/web/studio_web_settings.h"
#include "studio/config/studio_hosts.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"
#include "ui/modal_route.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QWebEngineSettings>

using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

// Drives a studio page on a real web engine against pages served from a loopback recording server,
// making it open windows by script and checking where each window lands. build() makes a fresh
// top-level widget holding a StudioController, an opener BrowserView whose page is a main-sender
// StudioPage, and PopupSinks wired to the controller, then loads /opener.html. Every
// createWindowRequested from the opener is appended to _requests. open() runs a script in the
// opener and waits for a new entry in that list, and showPopup() shows a request as an AuthPopup
// on the window's modal stack. cleanup() drops the window after each test, so each test calls
// build() first.
class StudioPopupsTest : public QObject {
  Q_OBJECT

  RecordingHttpServer _server;
  // Base address answered by the server's start(); every page URL is built from it, and one test
  // also uses it as the accounts origin.
  QString _origin;
  // Owns the widget tree: the controller, opener and sinks are created as its children, so
  // resetting it destroys them too.
  std::unique_ptr<QWidget> _window;
  // These three raw pointers are owned by _window and are valid only between build() and
  // cleanup().
  StudioController *_c = nullptr;
  web::BrowserView *_opener = nullptr;
  PopupSinks *_sinks = nullptr;
  // Every window request the opener has raised since the last build(), in arrival order; open()
  // answers the newest.
  QList<web::NewWindowRequest> _requests;

  // A window with a studio page that opens windows when told to.
  void build() {
    // Cleared so that counts taken in open() only see requests from this window.
    _requests.clear();
    _window = std::make_unique<QWidget>();
    _window->resize(1000, 800);
    _c = new StudioController(std::optional<QString>("https://gemini.test/x"), {}, _window.get());
    web::BrowserView::Options o;
    o.settings = studioWebSettings();
    // The view builds a StudioPage tagged as the main sender, so windows opened by the opener go
    // through the main page's routing.
    o.makePage = [](const web::BrowserSettings &settings, QObject *parent) {
      return new StudioPage(StudioPage::Sender::main, settings, parent);
    };
    _opener = new web::BrowserView(o, _window.get());
    _opener->setGeometry(_window->rect());
    _sinks = new PopupSinks(_window.get());
    // Wiring the controller to the sinks lets the controller's sinkWindow() calls reach
    // PopupSinks, which one test checks through keys().
    StudioShell::wire(_c, _sinks);
    _sinks->setGeometry(_window->rect());
    // Requests are only recorded here; each test decides whether to show a popup or sink the
    // window.
    connect(_opener->handle(), &web::WebViewHandle::createWindowRequested, this,
            [this](const web::NewWindowRequest &r) { _requests << r; });
    _window->show();
    // On failure QVERIFY only leaves build(); the test is already marked failed when its next
    // check runs.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _opener->handle()->loadUrl(QUrl(_origin + "/opener.html"));
    // The page's title is taken as the sign that opener.html has loaded, with up to 15 seconds
    // allowed.
    QTRY_COMPARE_WITH_TIMEOUT(_opener->handle()->title(), QStringLiteral("opener"), 15000);
  }

  // Runs `script` in the opener and answers the window it opened.
  std::optional<web::NewWindowRequest> open(const QString &script) {
    // The count is taken before the script runs, so only a request raised afterwards ends the
    // wait.
    const qsizetype before = _requests.size();
    const auto r = testsupport::awaitTask(_opener->handle()->evaluate(script));
    // No answer when evaluation did not finish, threw or reported failure; callers then fail on
    // QVERIFY(request).
    if (!r || !r->ok) return std::nullopt;
    // Waits up to 10 seconds for the engine's signal to add to _requests.
    if (!QTest::qWaitFor([&] { return _requests.size() > before; }, 10000)) return std::nullopt;
    // The newest request is taken as this script's; a script that opens several windows would only
    // answer the last.
    return _requests.last();
  }

  // Wraps the request in an AuthPopup, wires it to the controller, shows it over the window and
  // answers whatever AuthPopup is then topmost, or null when the stack is empty or its top is not
  // an AuthPopup.
  AuthPopup *showPopup(const web::NewWindowRequest &request) {
    auto *popup = new AuthPopup(request);
    StudioShell::wire(_c, popup);
    showAuthPopup(_window.get(), popup);
    auto *route = ModalRoute::topmost(_window.get());
    return route ? qobject_cast<AuthPopup *>(route->content()) : nullptr;
  }

  // The address currently in the popup's own view, as text.
  QString popupUrl(AuthPopup *popup) { return popup->browserView()->handle()->url().toString(); }

 private slots:
  void initTestCase() {
    // One server serves every test; the four pages differ only in title, which the tests read to
    // tell which page loaded.
    _origin = _server.start();
    _server.on("GET", "/opener.html",
               ScriptedReply::html("<!doctype html><title>opener</title><p>opener"));
    _server.on("GET", "/popup.html",
               ScriptedReply::html("<!doctype html><title>popup</title><p>popup"));
    _server.on("GET", "/inner.html",
               ScriptedReply::html("<!doctype html><title>inner</title><p>inner"));
    _server.on("GET", "/sink.html",
               ScriptedReply::html("<!doctype html><title>sink</title><p>sink"));
  }
  // Destroying the window after each test means the next build() starts with no popups, sinks or
  // controller left over.
  void cleanup() { _window.reset(); }

  // The rows fix the sizing: a 300x400 request in a 1400x1000 window becomes 420x560, no request
  // gives 520x680, 900x900 in an 800x600 window gives 768x568 (32 less than the window each way),
  // and a 150x100 window still gives 200x200.
  void popupSize_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("size");
    QTest::newRow("a small request is raised")
        << QSize(1400, 1000) << QSize(300, 400) << QSize(420, 560);
    QTest::newRow("none asked") << QSize(1400, 1000) << QSize() << QSize(520, 680);
    QTest::newRow("a large request in a small window")
        << QSize(800, 600) << QSize(900, 900) << QSize(768, 568);
    QTest::newRow("a tiny window") << QSize(150, 100) << QSize(600, 700) << QSize(200, 200);
  }
  void popupSize() {
    QFETCH(QSize, window);
    QFETCH(QSize, requested);
    QFETCH(QSize, size);
    // popupSize is static, so it is checked without any engine or widget.
    QCOMPARE(AuthPopup::popupSize(window, requested), size);
  }

  void thePopupTakesTheWindowAndShowsItsTitle() {
    build();
    // The window is kept in __w so later scripts in the opener can retitle and close it.
    const auto request =
        open("(window.__w = window.open('', 'signin', 'width=300,height=400'), true)");
    QVERIFY(request);
    AuthPopup *popup = showPopup(*request);
    QVERIFY(popup);
    QVERIFY(popup->browserView()->attachedToWindow());
    // The same 420x560 that popupSize gives for a 300x400 request in the first table row, here
    // inside a 1000x800 window.
    QCOMPARE(popup->size(), QSize(420, 560));
    // The window keeps the studio's page rules.
    auto *page = qobject_cast<StudioPage *>(popup->browserView()->page());
    QVERIFY(page);
    // The popup's page is a StudioPage tagged as the popup sender, so windows it opens are routed
    // as the popup's.
    QCOMPARE(page->sender(), StudioPage::Sender::popup);
    // A blank window has no title yet, so the header shows the fallback text.
    QCOMPARE(popup->title(), QStringLiteral("Sign in"));

    _opener->handle()->evaluate("__w.document.title = '  Choose an account  '");
    // Spaces around the page's title are trimmed off.
    QTRY_COMPARE(popup->title(), QStringLiteral("Choose an account"));
    _opener->handle()->evaluate("__w.document.title = '   '");
    // A title of only spaces counts as none, so the fallback comes back.
    QTRY_COMPARE(popup->title(), QStringLiteral("Sign in"));

    // The page closing its window closes the popup.
    QPointer<AuthPopup> watch(popup);
    // A close started by the page, not the close button, also pops the modal route and deletes the
    // popup; the QPointer turns null once it is gone.
    _opener->handle()->evaluate("__w.close()");
    QTRY_VERIFY(!ModalRoute::topmost(_window.get()));
    QTRY_VERIFY(!watch);
  }

  void closingTwiceRemovesOnlyThatPopup() {
    build();
    // Distinct window names 'a' and 'b' give two separate windows instead of one reused.
    const auto first = open("(window.open('" + _origin + "/popup.html', 'a'), true)");
    QVERIFY(first);
    AuthPopup *bottom = showPopup(*first);
    const auto second = open("(window.open('" + _origin + "/popup.html', 'b'), true)");
    QVERIFY(second);
    AuthPopup *top = showPopup(*second);
    QVERIFY(bottom && top && bottom != top);
    // Two clicks and then a page-side close on the same popup: the bottom popup must stay topmost
    // afterwards and stay open, so repeated closes act once.
    QTest::mouseClick(top->closeButton(), Qt::LeftButton);
    QTest::mouseClick(top->closeButton(), Qt::LeftButton);
    top->closePopup();  // the page closing its window after the user did
    QVERIFY(top->isClosed());
    // Lets deferred removals run before the modal stack is checked.
    QCoreApplication::processEvents();
    QVERIFY(ModalRoute::topmost(_window.get()));
    QCOMPARE(ModalRoute::topmost(_window.get())->content(), bottom);
    QVERIFY(!bottom->isClosed());
  }

  // The header says where the window is, whatever title its page gives itself.
  void theHeaderShowsTheHost_data() {
    QTest::addColumn<QString>("url");  // "ORIGIN" stands for the test server
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<bool>("away");
    // The accounts origin is set to the http test server, yet the https row on the same host is
    // not away, so being away is judged by host rather than by full origin.
    QTest::newRow("the sign-in host") << "ORIGIN/popup.html"
                                      << "127.0.0.1" << false << false;
    QTest::newRow("the sign-in host over https") << "https://127.0.0.1:9/"
                                                 << "127.0.0.1" << true << false;
    QTest::newRow("another host") << "http://lookalike.localhost:PORT/popup.html"
                                  << "lookalike.localhost" << false << true;
    QTest::newRow("another host over https") << "https://evil.localhost:9/"
                                             << "evil.localhost" << true << true;
  }
  void theHeaderShowsTheHost() {
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(bool, secure);
    QFETCH(bool, away);
    StudioHosts hosts = StudioHosts::deployment();
    hosts.googleAccountsOrigin = _origin;
    StudioHosts::setForTesting(hosts);
    // The guard restores the deployment hosts on every way out, including a failed check's early
    // return.
    const auto restore = qScopeGuard([] { StudioHosts::setForTesting(StudioHosts::deployment()); });
    build();
    const auto request = open("(window.__w = window.open('', 'signin'), true)");
    QVERIFY(request);
    AuthPopup *popup = showPopup(*request);
    QVERIFY(popup);
    // Before any navigation the window is empty and shows no host.
    QCOMPARE(popup->shownHost(), QString());  // an empty window is on no host
    url.replace(QStringLiteral("ORIGIN"), _origin)
        .replace(QStringLiteral("PORT"), _origin.section(u':', -1));
    // The page titles itself like the real sign-in; the address line does not follow it.
    _opener->handle()->evaluate("__w.location = '" + url + "'");
    // Waits for the header to follow the navigation.
    QTRY_COMPARE_WITH_TIMEOUT(popup->shownHost(), host, 15000);
    QCOMPARE(popup->shownSecure(), secure);
    QCOMPARE(popup->shownAwayFromSignIn(), away);
    // When VEXAL_RENDER_DIR is set, each row's popup is saved as a picture named from its row tag
    // with dashes for spaces, e.g. auth-popup-another-host.png.
    const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
    if (!dir.isEmpty())
      popup->grab().save(dir + "/auth-popup-" +
                         QString(QTest::currentDataTag()).replace(u' ', u'-') + ".png");
  }

  void windowsOpenedInsideThePopupAreSunk_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("loadsInThePopup");
    // A web page opened inside the popup should end up loading in the popup itself; a mail link is
    // only held by a sink and released, leaving the popup as it was.
    QTest::newRow("a web page") << "/inner.html" << true;
    QTest::newRow("a mail link") << "mailto:help@vexal.localhost" << false;
  }
  void windowsOpenedInsideThePopupAreSunk() {
    QFETCH(QString, target);
    QFETCH(bool, loadsInThePopup);
    build();
    const auto request = open("(window.open('" + _origin + "/popup.html'), true)");
    QVERIFY(request);
    AuthPopup *popup = showPopup(*request);
    QVERIFY(popup);
    // Waits for popup.html to load so that window.open runs in that page.
    QTRY_COMPARE_WITH_TIMEOUT(popup->title(), QStringLiteral("popup"), 10000);
    // Rows that start with '/' are paths on the test server; the rest are used as written.
    const QString url = target.startsWith('/') ? _origin + target : target;
    QVERIFY(testsupport::awaitTask(
        popup->browserView()->handle()->evaluate("(window.open('" + url + "'), true)")));
    // In both cases the controller first holds exactly one sink window for the new window.
    QTRY_COMPARE(_c->sinkWindows().size(), 1);
    if (loadsInThePopup) {
      QTRY_COMPARE_WITH_TIMEOUT(popup->title(), QStringLiteral("inner"), 10000);
    } else {
      // The sink is let go, and the popup's address and title stay on popup.html.
      QTRY_VERIFY(_c->sinkWindows().isEmpty());  // released
      QCOMPARE(popupUrl(popup), _origin + "/popup.html");
      QCOMPARE(popup->title(), QStringLiteral("popup"));
    }
  }

  void sinksTakeUnwantedWindowsAndLetThemGo() {
    build();
    PopupSinks *sinks = _sinks;
    const auto a = open("(window.open('" + _origin + "/sink.html'), true)");
    const auto b = open("(window.open('" + _origin + "/sink.html'), true)");
    QVERIFY(a && b);
    // Started before sinking, so the elapsed time can show the release came no sooner than the
    // delay.
    QElapsedTimer clock;
    clock.start();
    _c->sinkWindow(a->windowId);
    _c->sinkWindow(b->windowId);
    // Sink keys are 'sink-' plus the window id: id 7 gives 'sink-7'.
    const QString keyA = "sink-" + QString::number(a->windowId);
    const QString keyB = "sink-" + QString::number(b->windowId);
    const QStringList keys = sinks->keys();
    // Compared as sets so the order of keys() does not matter.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()), QSet<QString>({keyA, keyB}));
    for (const QString &key : {keyA, keyB}) {
      web::BrowserView *view = sinks->sinkView(key);
      QVERIFY(view->attachedToWindow());
      // Each sink view has JavaScript off, is one pixel at the corner and lets mouse events
      // through, so it stays attached to the window while unseen and unused.
      QVERIFY(!view->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
      QCOMPARE(view->geometry(), QRect(0, 0, 1, 1));
      QVERIFY(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    // Turns null once the sinks delete this view after release.
    QPointer<web::BrowserView> viewA = sinks->sinkView(keyA);
    QTRY_VERIFY(_c->sinkWindows().isEmpty());
    // Release comes no earlier than releaseDelayMs() after the windows were sunk.
    QVERIFY(clock.elapsed() >= sinks->releaseDelayMs());
    QVERIFY(sinks->keys().isEmpty());
    QTRY_VERIFY(!viewA);
  }
};

VEXAL_TEST_MAIN(StudioPopupsTest)
#include "tst_studio_popups.moc"
