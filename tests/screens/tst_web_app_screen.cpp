// The web app screen's rules: the CSS it puts into pages, the addresses that end a Google sign-in,
// progress throttling, the permission answers, and the page scripts run in the real engine
// (hiding, e-mail extraction) on fixture pages.

#include "platform/web/browser_view.h"
#include "screens/in_app_web_view_screen.h"
#include "platform/web/web_view_handle.h"
#include "screens/webapp/download_bridge.h"
#include "screens/webapp/page_handover.h"
#include "screens/webapp/share_bridge.h"
#include "screens/webapp/page_style_rules.h"
#include "screens/webapp/progress_throttle.h"
#include "screens/webapp/sign_in_success.h"
#include "screens/webapp/web_app_page.h"
#include "screens/webapp/web_app_scripts.h"
#include "services/picture_history.h"
#include "support/await_task.h"
#include "support/log_recorder.h"
#include "ui/elided_label.h"
#include "platform/screened_fetch.h"
#include "support/test_images.h"
#include "support/recording_http_server.h"
#include "platform/platform.h"
#include "platform/qt_gallery_saver.h"
#include "platform/qt_known_folders.h"
#include "deployment.h"
#include "support/test_environment.h"
#include "ui/screen_stack.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>

#include <QSignalSpy>
#include <QTest>

using webapp::PageStyleRules;
using webapp::StyleRule;

// Checks the web app screen's helpers and its in-page scripts with Qt Test, mostly through
// data-driven pairs: each `_data` slot adds rows, and the slot of the same name reads them back
// with QFETCH and compares. The tests that need the engine share one BrowserView held in `_view`.
// page() replaces it with a fresh view loaded from fixture markup, evaluate() runs a script in it
// and waits for the answer, and cleanup() drops the view after each test run. The download and
// cover tests instead build their own bridge, history store or screen stack, and poll with the
// QTRY macros until asynchronous work settles. Declaring the style rule list as a metatype is what
// lets it serve as a test data column.
Q_DECLARE_METATYPE(QList<StyleRule>)

namespace {

// Declaration block that the injected CSS puts after the combined hide selector. The expected
// strings in injectedCss_data are built by concatenating a selector list with this exact text,
// leading space included, so any change to spacing or property order in the builder must be
// mirrored here.
const QString kHideBlock = QStringLiteral(
    " { display: none !important; visibility: hidden !important; height: 0 !important; "
    "overflow: hidden !important; pointer-events: none !important; }");

}  // namespace

// Run by VEXAL_TEST_MAIN. Each private slot is a test function, and every slot whose name ends in
// _data supplies the rows for the slot named without that suffix.
class WebAppScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<web::BrowserView> _view;

  // A fresh page holding `body`, loaded and ready for scripts.
  web::WebViewHandle *page(const QString &body) {
    // Assigning the unique_ptr destroys any earlier view first, so each call gives a page with no
    // scripts, styles or globals left over from a previous fixture.
    _view = std::make_unique<web::BrowserView>(web::BrowserView::Options{});
    // The view is sized and shown before loading, so the page renders as it would on screen.
    _view->resize(800, 600);
    _view->show();
    // The spy is attached before setHtml so that a loadStopped emitted quickly is not missed.
    QSignalSpy stopped(_view->handle(), &web::WebViewHandle::loadStopped);
    // The body is wrapped in a minimal document and given an http base address, so scripts run
    // under that origin instead of about:blank.
    _view->setHtml(QStringLiteral("<!doctype html><html><head><title>t</title></head><body>") +
                       body + QStringLiteral("</body></html>"),
                   QUrl(QStringLiteral("http://fixture.localhost/")));
    // Thirty seconds without loadStopped returns nullptr. Callers check this with QVERIFY, so a
    // stuck engine fails the test instead of running scripts on an unloaded page.
    if (!stopped.wait(30000)) return nullptr;
    return _view->handle();
  }

  // Blocks until the script's task finishes and returns the value it produced. An empty result
  // from awaitTask becomes an invalid QVariant, which reads as an empty string, false or 0 in the
  // comparisons below.
  QVariant evaluate(web::WebViewHandle *h, const QString &script) {
    const auto r = testsupport::awaitTask(h->evaluate(script));
    return r ? r->value : QVariant();
  }

 private slots:
  // Runs after each test run and tears down the view that page() made, so the next row starts from
  // no view at all.
  void cleanup() { _view.reset(); }

  // A queue of downloads where some fail: a body cut off after its 200, a picture whose gallery
  // is missing on this platform. The failures count for nothing, the notice goes at the end, the
  // green notice counts the whole files only, and a later download runs.
  void failuresNeverWedgeTheDownloadQueue() {
    testsupport::RecordingHttpServer server;
    // start() yields the base address that the download URLs below are built on.
    const QString base = server.start();
    // This reply ends its body early after a 200 status, so the queue meets a transfer failure
    // with two items still waiting behind it.
    server.on("GET", "/cut.bin", testsupport::ScriptedReply::cutShort("BIN!", "application/zip"));
    server.on("GET", "/whole.txt", testsupport::ScriptedReply::text(200, "whole"));
    // Known folders are registered before storageFolder() is asked for. The folder is emptied so
    // that the later entryList sees only this run's files.
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
    QDir(webapp::DownloadBridge::storageFolder()).removeRecursively();
    // With no gallery saver the picture's gallery step fails. The scope guard puts a Qt saver back
    // when the function returns, even through a failed check, so later tests still have one.
    Platform::registerGallerySaver(nullptr);
    const auto restore =
        qScopeGuard([] { Platform::registerGallerySaver(std::make_unique<QtGallerySaver>()); });

    // notices records only the on/off flag of each setNotice call, and confirmed records each
    // confirmation text, so both the order of notices and the announcements can be checked.
    QList<bool> notices;
    QStringList confirmed;
    webapp::DownloadBridge::Screen screen;
    // The Screen callbacks report the screen as shown, give no web view, and grant storage
    // permission at once, so the bridge never waits on a person.
    screen.shown = [] { return true; };
    screen.view = []() -> web::WebViewHandle * { return nullptr; };
    screen.setNotice = [&notices](bool on, const QString &) { notices.append(on); };
    screen.requestStoragePermission = []() -> QCoro::Task<bool> { co_return true; };
    screen.confirm = [&confirmed](const QString &text) { confirmed.append(text); };
    FetchLimits limits;
    // Loopback is allowed so that fetches can reach the local test server.
    limits.allowLoopback = true;
    webapp::DownloadBridge bridge(std::move(screen), true, limits);
    QTemporaryDir data;
    HistoryStore store(data.filePath("history.sqlite"), {60000, 1000});
    // open() is awaited and must succeed before PictureHistory is built on the store.
    QVERIFY(*testsupport::awaitTask(store.open()));
    PictureHistory history(store);
    // noted is spied before any download starts, so the picture's history event is caught.
    QSignalSpy noted(&history, &PictureHistory::noted);

    // The picture is given inline as a data URL and needs no server route. Its raw bytes are the
    // ones whose SHA-1 is compared below.
    const QString png = "data:image/png;base64," + testsupport::pngBytes().toBase64();
    // Three items in one queue: the cut transfer, the picture, and a whole text file, in that
    // order.
    bridge.downloadMultipleFiles({base + "/cut.bin", png, base + "/whole.txt"});
    // The whole queue has been worked through once isProcessingQueue turns false.
    QTRY_VERIFY_WITH_TIMEOUT(!bridge.isProcessingQueue(), 15000);
    // The last notice is off, so the notice was cleared only after every item, failures included.
    QCOMPARE(notices.last(), false);
    // The count is 1. The cut transfer and the picture both fail (the picture at its gallery
    // step), so only the text file is counted.
    QCOMPARE(confirmed, QStringList{"Downloaded 1 files to vexal album"});
    QStringList stored = QDir(webapp::DownloadBridge::storageFolder()).entryList(QDir::Files);
    // The picture's file is left out of the listing because it was written to storage before its
    // gallery step failed. What remains must be exactly the text file, which shows the cut body
    // left no file behind.
    stored.removeIf([](const QString &n) {
      return n.endsWith(".png");
    });  // stored before its gallery step failed
    QCOMPARE(stored.size(), 1);
    QVERIFY(stored.first().endsWith(".txt"));
    // The picture stored is in the history; the text is not.
    QTRY_COMPARE(noted.size(), 1);
    // The first argument of the first noted emission carries the HistoryEvent.
    const HistoryEvent event = noted.first().first().value<HistoryEvent>();
    QCOMPARE(event.kind, HistoryEvent::Kind::savedByWebApp);
    // The hash is the SHA-1 of the decoded picture bytes, not of the data URL text.
    QCOMPARE(event.sha1,
             QCryptographicHash::hash(testsupport::pngBytes(), QCryptographicHash::Sha1));

    // A single download after the failing queue must still run to a second confirmation, which
    // uses the gallery wording rather than the queue's count.
    bridge.downloadFile(base + "/whole.txt", QStringLiteral("again"));
    QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 2, 15000);
    QCOMPARE(confirmed.last(), QStringLiteral("Saved to vexal album in Gallery"));
  }

  // The covers over a page that cannot load, in the order a person meets them: the progress bar,
  // the error page, "Connecting..." after Retry; then the download notice and the share cover.
  // With $VEXAL_RENDER_DIR set, each is saved there.
  void coversFollowTheState() {
    ScreenStack stack;
    stack.resize(900, 700);
    // The address points at a local port where the load is expected to fail, so the error page
    // appears.
    auto *screen = new InAppWebViewScreen(QStringLiteral("http://127.0.0.1:9/"), false, true);
    stack.push(screen, ScreenTransition::none());
    stack.show();
    // shown captures screen by reference. After screen is reassigned further down, the same lambda
    // inspects the second screen's children.
    const auto shown = [&screen](const char *name) {
      // A child counts as shown only if it exists under that object name and is visible; a missing
      // child reads as not shown.
      auto *w = screen->findChild<QWidget *>(QLatin1String(name));
      return w && w->isVisible();
    };
    const auto render = [&stack](const QString &name) {
      // Images are saved only when the variable is set; otherwise render does nothing.
      const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
      if (!dir.isEmpty()) stack.grab().save(dir + "/" + name + ".png");
    };
    // Straight after the push the progress cover is up, before the load has had time to fail.
    QVERIFY(shown("webAppProgress"));
    render("webapp-loading");
    // The long timeout leaves room for the failed load and any automatic retries to end before the
    // error page is checked.
    QTRY_VERIFY_WITH_TIMEOUT(screen->hasError(), 30000);
    QVERIFY(shown("errorPage"));
    QVERIFY(!shown("webAppProgress"));
    render("webapp-error");
    // Retry waits for the name first, as the automatic retries do, before it loads again.
    testsupport::LogRecorder log;
    QTest::mouseClick(screen->findChild<QPushButton *>("retryButton"), Qt::LeftButton);
    // Right after the click, the connecting cover has replaced both the error page and the
    // progress bar.
    QVERIFY(shown("connectingCover"));
    QVERIFY(!shown("errorPage"));
    QVERIFY(!shown("webAppProgress"));
    render("webapp-connecting");
    QTRY_VERIFY_WITH_TIMEOUT(screen->hasError(), 30000);
    // Only DNS retry and web view error lines are kept. The first one must be the DNS wait, which
    // shows the retry waited for the name before any new load error.
    const QStringList afterRetry =
        log.lines().filter(QRegularExpression("DNS Retry|WebView error"));
    QVERIFY(!afterRetry.isEmpty());
    QVERIFY2(afterRetry.first().contains("[DNS Retry] Waiting for DNS resolution of 127.0.0.1"),
             qPrintable(afterRetry.join(u'\n')));

    // The bridges' covers over a page that loaded.
    screen = new InAppWebViewScreen(QStringLiteral("about:blank"), false, true);
    // A blank page loads without the network and gives a loaded screen for the bridge covers.
    stack.push(screen, ScreenTransition::none());
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 30000);
    QVERIFY(!shown("errorPage"));
    screen->setDownloadNotice(true, QStringLiteral("Downloading 2/3..."));
    QVERIFY(shown("downloadNotice"));
    render("webapp-download-notice");
    // A status wider than the notice is cut with an ellipsis, never clipped.
    const QString longStatus = QStringLiteral("Downloading ") + QString(300, u'w');
    screen->setDownloadNotice(true, longStatus);
    auto *label = screen->findChild<ElidedLabel *>("downloadLabel");
    QVERIFY(label);
    // The drawn text ends in the ellipsis character, and its width fits inside the label's
    // contents rect.
    QVERIFY2(label->shownText().endsWith(QChar(0x2026)), qPrintable(label->shownText()));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->shownText()) <=
            label->contentsRect().width());
    // The accessible name keeps the full status, so only what is drawn is shortened.
    QCOMPARE(label->accessibleName(), longStatus);
    render("webapp-download-notice-long");
    // The notice is switched off before the share cover is set, so the two covers are checked one
    // at a time.
    screen->setDownloadNotice(false, QString());
    screen->setShareCover(true, QString());
    QVERIFY(shown("shareCover"));
    bool preparing = false;
    // Any label under the share cover may hold the wording. The loop finds it without relying on
    // that label's object name.
    for (QLabel *l : screen->findChild<QWidget *>("shareCover")->findChildren<QLabel *>())
      preparing = preparing || l->text() == QLatin1String("Preparing to share...");
    QVERIFY(preparing);
    render("webapp-share-cover");
  }

  // Each row gives the hide selectors, the extra rules, and the exact CSS expected. The marker
  // class is appended to the hide selectors even when the list is empty.
  void injectedCss_data() {
    QTest::addColumn<QStringList>("hide");
    QTest::addColumn<QList<StyleRule>>("rules");
    QTest::addColumn<QString>("css");
    QTest::newRow("empty lists") << QStringList() << QList<StyleRule>()
                                 << QStringLiteral(".vexal-hidden") + kHideBlock;
    QTest::newRow("hide list and marker") << QStringList{".a", "b c"} << QList<StyleRule>()
                                          << QStringLiteral(".a, b c, .vexal-hidden") + kHideBlock;
    // x is kept, the rule with an empty selector and the one with empty declarations are dropped,
    // and z::after keeps its quoted content as given. Kept rules follow the hide block in list
    // order, each written as " selector { declarations }".
    QTest::newRow("rules in order, empty selector or declarations skipped")
        << QStringList{".a"}
        << QList<StyleRule>{{"x", "color: red;"},
                            {"", "color: blue;"},
                            {"y", ""},
                            {"z::after", "content: \"it's\";"}}
        << QStringLiteral(".a, .vexal-hidden") + kHideBlock +
               QStringLiteral(" x { color: red; } z::after { content: \"it's\"; }");
    // The service's rules hide and restyle; nothing in them may load, add or escape.
    QTest::newRow("rules that load or break out are dropped")
        << QStringList{".a", "b { } @import 'x'; c", "d\\7b"}
        << QList<StyleRule>{{"e", "background: URL(https://tracker.test/p.png);"},
                            {"f", "background-image: image-set('x.png' 1x);"},
                            {"g", "color: red; } @import url(x.css); h {"},
                            {"i", "background: u\\72 l(x.png);"},
                            {"j", "width: expression(alert(1));"},
                            {"k[href*='@']", "color: red;"},
                            {"l", "color: blue;"}}
        << QStringLiteral(".a, .vexal-hidden") + kHideBlock + QStringLiteral(" l { color: blue; }");
  }
  void injectedCss() {
    // Besides the full CSS, the query selector must equal the hide list with unsafe entries
    // removed and joined by ", ", and without the marker class.
    QFETCH(QStringList, hide);
    QFETCH(QList<StyleRule>, rules);
    QFETCH(QString, css);
    QCOMPARE(PageStyleRules::buildInjectedCSS(hide, rules), css);
    QStringList taken = hide;
    // The expected selector comes from isSafeSelector itself rather than being written out. In the
    // last row only ".a" survives, matching the CSS expected there.
    taken.removeIf([](const QString &s) { return !PageStyleRules::isSafeSelector(s); });
    QCOMPARE(PageStyleRules::buildQuerySelector(hide), taken.join(", "));
  }

  // Each row pairs an address with whether it ends sign-in, judged against the sign-in host and
  // account host that successUrls passes in.
  void successUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("success");
    const QString a = "https://accounts.example.test";
    // A page on the account host counts without any marker.
    QTest::newRow("account management") << "https://myaccount.example.test/?pli=1" << true;
    QTest::newRow("consent") << a + "/signin/oauth/consent?client_id=1" << true;
    QTest::newRow("approval") << a + "/o/oauth2/approval/v2" << true;
    // On ServiceLogin the service parameter decides: the row with it is a success, the row with
    // only continue is not.
    QTest::newRow("service login with service") << a + "/ServiceLogin?service=mail" << true;
    QTest::newRow("service login with continue") << a + "/ServiceLogin?continue=x" << false;
    // The consent path counts only on the sign-in host.
    QTest::newRow("consent path on another host")
        << "https://evil.test/signin/oauth/consent" << false;
    // Each of these markers counts on the sign-in host. Rows below show the same markers fail
    // elsewhere.
    QTest::newRow("check session") << a + "/CheckCookie?checkSessionInfo=1" << true;
    QTest::newRow("manage account") << a + "/ManageAccount" << true;
    QTest::newRow("re-auth") << a + "/x?reauthProofToken=1" << true;
    QTest::newRow("marker without the host") << "https://other.test/?checkSessionInfo" << false;
    // A step of the sign-in form itself does not end sign-in.
    QTest::newRow("sign-in form") << a + "/signin/v2/identifier" << false;
    // Only the address's own host counts.
    QTest::newRow("account host in the query")
        << "https://evil.test/?next=https://myaccount.example.test/" << false;
    QTest::newRow("account host in the path")
        << "https://evil.test/myaccount.example.test" << false;
    QTest::newRow("sign-in host and consent path in the query")
        << "https://evil.test/?u=accounts.example.test/signin/oauth/consent" << false;
    // The host is matched whole, so a longer domain that merely starts with the account host
    // fails.
    QTest::newRow("account host as a prefix of another domain")
        << "https://myaccount.example.test.evil.test/" << false;
    QTest::newRow("sign-in host as a prefix, with a marker")
        << "https://accounts.example.test.evil.test/ManageAccount" << false;
    // The part before @ is user information, so the real host is the one after it.
    QTest::newRow("account host as user information")
        << "https://myaccount.example.test@evil.test/" << false;
    // A non-web scheme fails even when its text contains the account host.
    QTest::newRow("not a web address") << "javascript:'myaccount.example.test'" << false;
  }
  void successUrls() {
    QFETCH(QString, url);
    QFETCH(bool, success);
    QCOMPARE(
        webapp::SignInSuccess::isSuccessUrl(url, "accounts.example.test", "myaccount.example.test"),
        success);
  }

  // What a page answers for the e-mail is used only when it is one plain address.
  void emailsFromThePage_data() {
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("email");  // empty: none
    QTest::newRow("an address") << QVariant("zoe.kim@gmail.com") << "zoe.kim@gmail.com";
    // An invalid QVariant, the text "null", a number and a list are all refused; only a string
    // answer can give an address.
    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("the text null") << QVariant("null") << "";
    QTest::newRow("a number") << QVariant(42) << "";
    QTest::newRow("a list") << QVariant(QVariantList{"a@b.cd"}) << "";
    // Markup, a line break carrying extra text, and a second address each make the answer more
    // than one plain address, so nothing is taken.
    QTest::newRow("markup") << QVariant("<b>x</b>@gmail.com") << "";
    QTest::newRow("a line break") << QVariant("a@b.cd\n[GoogleLogin] forged") << "";
    QTest::newRow("two addresses") << QVariant("a@b.cd b@c.de") << "";
    // A 250-character local part makes the whole address too long to be taken.
    QTest::newRow("too long") << QVariant(QString(250, u'a') + "@b.cd") << "";
  }
  void emailsFromThePage() {
    QFETCH(QVariant, answer);
    QFETCH(QString, email);
    // emailFrom returns nullopt on refusal, and value_or turns that into the empty string the rows
    // use for none.
    const std::optional<QString> taken = webapp::SignInSuccess::emailFrom(answer);
    QCOMPARE(taken.value_or(QString()), email);
  }

  // Values in arrival order, with their times; each row says which were taken.
  void progressThrottle_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<bool>>("taken");
    // At 50 ms apart the second value is dropped, so the required gap is longer than 50 ms.
    QTest::newRow("50 ms apart: the second dropped")
        << QList<double>{0.2, 0.4} << QList<qint64>{10000, 10050} << QList<bool>{true, false};
    // 1.0 passes despite the short gap, so the final value is not held back.
    QTest::newRow("50 ms apart: the final value passes")
        << QList<double>{0.2, 1.0} << QList<qint64>{10000, 10050} << QList<bool>{true, true};
    // At exactly 100 ms both pass, so a 100 ms gap is enough.
    QTest::newRow("100 ms apart: both")
        << QList<double>{0.2, 0.4} << QList<qint64>{10000, 10100} << QList<bool>{true, true};
    // At times 10000, 10060 and 10110, 0.2 is dropped at 60 ms. Then 0.3 is measured from 10000,
    // the last value taken, giving 110 ms and passing; measured from 10060 it would be only 50 ms.
    QTest::newRow("a dropped value does not restart the wait")
        << QList<double>{0.1, 0.2, 0.3} << QList<qint64>{10000, 10060, 10110}
        << QList<bool>{true, false, true};
  }
  void progressThrottle() {
    QFETCH(QList<double>, values);
    QFETCH(QList<qint64>, times);
    QFETCH(QList<bool>, taken);
    // A fresh throttle per row, so in every row the first value passes with no earlier time to
    // compare against.
    webapp::ProgressThrottle throttle;
    // The calls are compared in order because each answer depends on which earlier values were
    // taken.
    for (int i = 0; i < values.size(); ++i)
      QCOMPARE(throttle.accept(values[i], times[i]), taken[i]);
  }

  void permissions_data() {
    // Features are stored as int and cast back to the enum in permissions().
    QTest::addColumn<int>("feature");
    QTest::addColumn<bool>("granted");
    // Camera, microphone, screen capture and location are all refused.
    QTest::newRow("camera") << int(QWebEnginePage::MediaVideoCapture) << false;
    QTest::newRow("microphone") << int(QWebEnginePage::MediaAudioCapture) << false;
    QTest::newRow("camera and microphone") << int(QWebEnginePage::MediaAudioVideoCapture) << false;
    QTest::newRow("screen") << int(QWebEnginePage::DesktopVideoCapture) << false;
    QTest::newRow("screen and sound") << int(QWebEnginePage::DesktopAudioVideoCapture) << false;
    QTest::newRow("location") << int(QWebEnginePage::Geolocation) << false;
    // Notifications and pointer lock are granted.
    QTest::newRow("notifications") << int(QWebEnginePage::Notifications) << true;
    QTest::newRow("pointer lock") << int(QWebEnginePage::MouseLock) << true;
  }
  void permissions() {
    QFETCH(int, feature);
    QFETCH(bool, granted);
    // grants decides from the feature alone; no origin is passed.
    QCOMPARE(webapp::WebAppPage::grants(QWebEnginePage::Feature(feature)), granted);
  }

  // Data URLs are always read as base64 once white space is gone; the type picks the extension.
  void dataUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("extension");
    // Each URL is followed by the expected bytes, type and extension.
    QTest::newRow("png") << "data:image/png;base64,aGVsbG8=" << true << QByteArray("hello")
                         << "image/png"
                         << ".png";
    // A newline, a CRLF pair and a space inside the payload are removed before decoding.
    QTest::newRow("line breaks in the payload")
        << "data:image/jpeg;base64,aGVs\nbG8g\r\nd29y bGQ=" << true << QByteArray("hello world")
        << "image/jpeg"
        << ".jpg";
    // An empty type becomes application/octet-stream with no extension.
    QTest::newRow("no type") << "data:;base64,aGk=" << true << QByteArray("hi")
                             << "application/octet-stream"
                             << "";
    // Parameters after the type are dropped from it, and a type missing from the table gets no
    // extension.
    QTest::newRow("type outside the table")
        << "data:application/x-thing;charset=x;base64,aGk=" << true << QByteArray("hi")
        << "application/x-thing"
        << "";
    // Without a comma there is no payload, and the URL is refused.
    QTest::newRow("no comma") << "data:image/png;base64" << false << QByteArray() << ""
                              << "";
    // Characters outside the base64 alphabet make the URL fail.
    QTest::newRow("not base64") << "data:image/png;base64,@@@" << false << QByteArray() << ""
                                << "";
  }
  void dataUrls() {
    QFETCH(QString, url);
    QFETCH(bool, ok);
    QString error;
    // The size cap is 1 << 20, that is 1,048,576 bytes, far above every payload here.
    const auto d = webapp::readDownloadDataUrl(url, 1 << 20, &error);
    QCOMPARE(d.has_value(), ok);
    if (!ok) {
      // On failure an error text must be filled in, and nothing further is checked.
      QVERIFY(!error.isEmpty());
      return;
    }
    // QTEST compares against the row's named column without a separate QFETCH.
    QTEST(d->bytes, "bytes");
    QTEST(d->mimeType, "mime");
    QTEST(d->extension, "extension");
  }

  // Which addresses count as downloads, and which navigations are files to save instead.
  void downloadableAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("downloadable");
    QTest::addColumn<bool>("fileNavigation");
    // blob and data addresses are downloads but never file navigations.
    QTest::newRow("blob") << "blob:http://a.test/1" << true << false;
    QTest::newRow("data") << "data:image/png;base64,AA==" << true << false;
    // The PDF check ignores case, so Guide.PDF counts.
    QTest::newRow("pdf outside") << "https://files.example/Guide.PDF" << true << true;
    // The first trusted domain is taken from the deployment list, which is split on semicolons.
    const QString trusted = QString(deployment::trustedDownloadDomains).section(u';', 0, 0);
    // On a subdomain of a trusted domain a PDF is still a download, but the page may open it
    // rather than treat it as a file to save.
    QTest::newRow("pdf on a trusted site")
        << "http://docs." + trusted + "/guide.pdf" << true << false;
    // A download query parameter is enough even without a file extension.
    QTest::newRow("download query") << "https://files.example/get?id=1&download=1" << true << true;
    QTest::newRow("video is downloadable, not a file navigation")
        << "https://files.example/clip.mp4" << true << false;
    QTest::newRow("page") << "https://files.example/page" << false << false;
    // A trusted name followed by another domain is not trusted.
    QTest::newRow("pdf on a host that only begins with a trusted domain")
        << "https://" + trusted + ".files.example/guide.pdf" << true << true;
    // A host that merely ends in the trusted text, without a label boundary like the docs. row, is
    // not trusted.
    QTest::newRow("pdf on a host that only ends in a trusted name")
        << "https://not" + trusted + "/guide.pdf" << true << true;
  }

  // A stored file's extension: the type table's, else a picture, document, archive or media
  // extension from the address; never one that runs.
  void storedExtensions_data() {
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("extension");
    // The type table wins over the address, even when the address names an executable.
    QTest::newRow("type from the table") << "image/png"
                                         << "https://a.test/x.exe"
                                         << ".png";
    // A script type is stored with .txt instead of .js.
    QTest::newRow("a script type is kept as text") << "text/javascript"
                                                   << "https://a.test/x.js"
                                                   << ".txt";
    // With no type, a document extension is taken from the address with its case kept.
    QTest::newRow("a document from the address") << ""
                                                 << "https://a.test/Report.PDF"
                                                 << ".PDF";
    QTest::newRow("data from the address") << ""
                                           << "https://a.test/f.bin"
                                           << ".bin";
    // No type and no extension in the address give no extension at all.
    QTest::newRow("no extension") << ""
                                  << "https://a.test/file"
                                  << "";
    // Every runnable name gets no extension, even with a generic type. Each row is named after its
    // file.
    for (const char *runs :
         {"setup.exe", "run.sh", "app.desktop", "a.lnk", "page.hta", "x.js", "x.vbs", "x.bat",
          "x.cmd", "x.scr", "x.msi", "x.jar", "x.AppImage", "x.ps1"})
      QTest::newRow(runs) << "application/octet-stream"
                          << QStringLiteral("https://a.test/") + QLatin1String(runs) << "";
  }
  void storedExtensions() {
    QFETCH(QString, mime);
    QFETCH(QString, url);
    QFETCH(QString, extension);
    // The address is wrapped in QUrl here; the column itself stays a string.
    QCOMPARE(webapp::storedExtension(mime, QUrl(url)), extension);
  }
  void downloadableAddresses() {
    QFETCH(QString, url);
    QFETCH(bool, downloadable);
    QFETCH(bool, fileNavigation);
    // Both predicates are checked per row: isDownloadableUrl takes the string, while
    // isFileNavigation takes a QUrl.
    QCOMPARE(webapp::isDownloadableUrl(url), downloadable);
    QCOMPARE(webapp::WebAppPage::isFileNavigation(QUrl(url)), fileNavigation);
  }

  // Each body is loaded as a real page and the extraction script's answer is compared. Preferred
  // answers are lowercased.
  void emailExtraction_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("email");
    // The address is found inside an attribute holding escape sequences, and the result is
    // lowercased.
    QTest::newRow("escapes undone")
        << "<div "
           "data-s='{\"u\":\"https\\u003a\\u002f\\u002fx.test\\u002f?e\\u003DZoe.Kim@gmail.com\"}'>"
           "</div>"
        << "zoe.kim@gmail.com";
    // With gmail.com as the consumer domain, its address beats an earlier corporate one.
    QTest::newRow("consumer mail preferred") << "<p>lead@corp.example</p><p>Meera.R@Gmail.com</p>"
                                             << "meera.r@gmail.com";
    // No-reply and support addresses are passed over for an ordinary one on the same domain.
    QTest::newRow("no-reply and support skipped")
        << "<p>accounts-noreply@corp.example support@corp.example Ravi@Corp.Example</p>"
        << "ravi@corp.example";
    // A system address is taken when no other consumer address exists.
    QTest::newRow("system passes when no consumer address does") << "<p>system@gmail.com</p>"
                                                                 << "system@gmail.com";
    // A support address taken as the last resort keeps its original case.
    QTest::newRow("only a support address: kept in its case") << "<p>Write to Support@Gmail.com</p>"
                                                              << "Support@Gmail.com";
    // Text with leftover escape pieces is not read as an address, so the answer is empty.
    QTest::newRow("left-over escape is no address") << "<p>\\u0040x u0040bad@corp.example</p>"
                                                    << "";
    QTest::newRow("nothing") << "<p>no address here</p>"
                             << "";
  }
  void emailExtraction() {
    QFETCH(QString, body);
    QFETCH(QString, email);
    web::WebViewHandle *h = page(body);
    QVERIFY(h);
    // The consumer domain is a parameter of the generated script.
    const QVariant found = evaluate(h, webapp::WebAppScripts::emailExtraction("gmail.com"));
    QCOMPARE(found.toString(), email);
  }

  // The style element carries the CSS text exactly, quotes and backslashes included; marked
  // elements are hidden, and so are those the page adds later. With an empty hide list nothing is
  // marked but the rules still apply.
  // The share part of the main script: files always count as shareable, files that cannot be read
  // fail the share, and a second run in the same document changes nothing.
  void sharePartInThePage() {
    // An empty body is enough, since only the script's behaviour is checked.
    web::WebViewHandle *h = page(QString());
    QVERIFY(h);
    // The parts are joined into one script with the closing line last; running it must yield true.
    const QString script = webapp::WebAppScripts::mainScript(
        {webapp::WebAppScripts::hidingPart(QString(), QString()), webapp::ShareBridge::sharePart(),
         webapp::DownloadBridge::downloadPart(), webapp::ShareBridge::closingLine()});
    QVERIFY(evaluate(h, script).toBool());
    // Both guard flags must be set after the first run.
    QVERIFY(evaluate(h, "window.__vexalShareInjected && window.__vexalDownloadInjected").toBool());
    QVERIFY(evaluate(h, "navigator.canShare({files: [new File(['x'], 'x.png')]})").toBool());
    // The original share function is kept in window.firstShare, then a share with an unreadable
    // file object starts. Either outcome is written to window.outcome.
    evaluate(h,
             "window.firstShare = navigator.share, window.outcome = 'pending',"
             " navigator.share({files: [{}]}).then(function(){ window.outcome = 'shared'; },"
             " function(e){ window.outcome = e.message; }), true");
    // The rejection carries this exact message.
    QTRY_COMPARE(evaluate(h, "window.outcome").toString(),
                 QStringLiteral("Failed to process files"));
    // A second run must still return true and must leave navigator.share as the same function
    // object.
    QVERIFY(evaluate(h, script).toBool());
    QVERIFY(evaluate(h, "navigator.share === window.firstShare").toBool());
  }

  void hidingInThePage_data() {
    QTest::addColumn<QStringList>("hide");
    QTest::addColumn<bool>("marked");
    // A class selector and a custom element name, so both fixture elements get marked.
    QTest::newRow("hide list") << QStringList{".footer", "top-bar-actions"} << true;
    QTest::newRow("empty hide list") << QStringList() << false;
  }
  void hidingInThePage() {
    QFETCH(QStringList, hide);
    QFETCH(bool, marked);
    // The label matches neither hide selector, so it only receives the rules.
    web::WebViewHandle *h = page(
        "<p class='footer' id='f'>f</p><top-bar-actions id='t'>t</top-bar-actions>"
        "<label id='l'>l</label>");
    QVERIFY(h);
    // The C++ literal puts two backslash characters into the CSS string, so the textContent check
    // covers backslashes as well as quotes.
    const QList<StyleRule> rules = {{"#l::after", "content: \"it's \\\\ done\";"},
                                    {"#l", "color: rgb(1, 2, 3);"}};
    const QString css = PageStyleRules::buildInjectedCSS(hide, rules);
    // hidingPart receives the full CSS and the selector to mark, which is empty in the empty row.
    evaluate(h, webapp::WebAppScripts::hidingPart(css, PageStyleRules::buildQuerySelector(hide)));
    QCOMPARE(evaluate(h, "document.getElementById('vexal-hide-styles').textContent").toString(),
             css);
    // The colour rule applies whether or not anything was marked.
    QCOMPARE(evaluate(h, "getComputedStyle(document.getElementById('l')).color").toString(),
             QStringLiteral("rgb(1, 2, 3)"));
    QCOMPARE(evaluate(h, "document.querySelectorAll('.vexal-hidden').length").toInt(),
             marked ? 2 : 0);
    // Without marking, the paragraph keeps its default block display.
    QCOMPARE(evaluate(h, "getComputedStyle(document.getElementById('f')).display").toString(),
             marked ? QStringLiteral("none") : QStringLiteral("block"));
    // A second run (the next load stop of the same document) keeps the first style element.
    evaluate(h, webapp::WebAppScripts::hidingPart(".x{}", ".footer"));
    // There is still one style element, and its text is the first CSS, not ".x{}".
    QCOMPARE(evaluate(h, "document.querySelectorAll('#vexal-hide-styles').length").toInt(), 1);
    QCOMPARE(evaluate(h, "document.getElementById('vexal-hide-styles').textContent").toString(),
             css);
    // The late-element check needs a hide list to match against.
    if (!marked) return;
    evaluate(h,
             "(function(){ var p = document.createElement('p'); p.className = 'footer';"
             " p.id = 'late'; document.body.appendChild(p); return true; })()");
    // Polled for up to ten seconds, because the new element is marked some time after it is
    // appended.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(h, "document.getElementById('late').classList.contains('vexal-hidden')").toBool(),
        10000);
  }
};

// Runs the tests through the project's main macro. The moc include that follows is needed because
// the Q_OBJECT class is declared in this .cpp file.
VEXAL_TEST_MAIN(WebAppScreenTest)
#include "tst_web_app_screen.moc"
