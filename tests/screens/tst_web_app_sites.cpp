// Who may use the host from the web app screen, in the real browser engine: only the main frame
// of the screen's own sites hands files over or shares (handlers, file navigations, the engine's
// downloads); a foreign site and a foreign frame inside an own page get nothing; windows open
// only on the user's click, one at a time. One loopback server plays both sites: under a name
// below "localhost" it is one of the screen's own, under its address it is a foreign site.
#include "account_test_support.h"
#include "held_share.h"
#include "platform/platform.h"
#include "platform/qt_gallery_saver.h"
#include "platform/qt_known_folders.h"
#include "platform/qt_permissions.h"
#include "platform/web/web_view_handle.h"
#include "screens/in_app_web_view_screen.h"
#include "screens/webapp/download_bridge.h"
#include "studio/config/studio_hosts.h"
#include "support/await_task.h"
#include "support/log_recorder.h"
#include "support/page_click.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"
#include "ui/modal_route.h"
#include "ui/screen_stack.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/xattr.h>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace accounttest;
using testsupport::ScriptedReply;

namespace {

const char *kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg"
    "==";

}  // namespace

class WebAppSitesTest : public QObject {
  Q_OBJECT

  testsupport::RecordingHttpServer _server;
  QString _own;      // the server under a name of the screen's own sites
  QString _foreign;  // the same server under its address: a foreign site
  std::unique_ptr<testsupport::LogRecorder> _log;
  HeldShare *_share = nullptr;

  static QVariant evaluate(web::WebViewHandle *h, const QString &script) {
    const auto r = testsupport::awaitTask(h->evaluate(script));
    return r ? r->value : QVariant();
  }

  // A screen on `url`, loaded (with the screen's scripts in place, on its own sites).
  InAppWebViewScreen *open(std::unique_ptr<ScreenStack> &stack, const QString &url) {
    auto *screen = new InAppWebViewScreen(url, false, true);
    stack.reset(openStack(screen));
    web::WebViewHandle *h = screen->viewHandle();
    const bool own = url.startsWith(_own);
    const auto ready = [screen, h, own] {
      return !screen->isLoading() &&
             (!own || evaluate(h, "!!window.__vexalDownloadInjected").toBool());
    };
    return QTest::qWaitFor(ready, 30000) ? screen : nullptr;
  }

  QStringList stored() const {
    QStringList names = QDir(webapp::DownloadBridge::storageFolder()).entryList(QDir::Files);
    // A file still arriving is not stored yet.
    names.removeIf([](const QString &name) { return name.endsWith(QLatin1String(".vexal-part")); });
    return names;
  }

  // Where a stored file says it came from; "-" when the file system keeps no such mark.
  static QString originMark(const QString &path) {
    char value[1024] = {};
    const ssize_t n =
        ::getxattr(QFile::encodeName(path).constData(), "user.xdg.origin.url", value, sizeof value);
    if (n < 0) return errno == ENOTSUP ? QStringLiteral("-") : QString();
    return QString::fromUtf8(value, int(n));
  }

  bool logged(const QString &text) const { return _log->contains(text); }

 private slots:
  void initTestCase() {
    _log = std::make_unique<testsupport::LogRecorder>();
    const QString base = _server.start();
    QVERIFY(!base.isEmpty());
    const QString port = base.section(u':', -1);
    _own = QStringLiteral("http://own.localhost:") + port;
    _foreign = QStringLiteral("http://127.0.0.1:") + port;
    registerFacilities(base + "/api");
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
    Platform::registerGallerySaver(std::make_unique<QtGallerySaver>());
    Platform::registerPermissions(std::make_unique<QtPermissions>());
    auto share = std::make_unique<HeldShare>();
    _share = share.get();
    Platform::registerShare(std::move(share));

    const QByteArray page =
        "<!doctype html><title>page</title>"
        "<a id=\"engine\" href=\"/file.bin\" download=\"file.bin\">engine</a>"
        "<button id=\"popup\" onclick=\"window.open('/popup', '_blank', 'width=400,height=300')\""
        " style=\"width:200px;height:80px\">popup</button>"
        "<script>window.png = 'data:image/png;base64," +
        QByteArray(kPng) + "';</script>";
    _server.on("GET", "/page", ScriptedReply::html(page));
    _server.on("GET", "/frame",
               ScriptedReply::html("<!doctype html><title>frame</title><script>"
                                   "window.addEventListener('message', function(e){"
                                   " window.frameReport = e.data; });</script>"
                                   "<iframe src=\"" +
                                   _foreign.toLatin1() + "/inner\"></iframe>"));
    _server.on("GET", "/inner",
               ScriptedReply::html("<!doctype html><script>"
                                   "(function(){ var own = typeof window.vexalHost, page;"
                                   "try { window.top.vexalHost.callHandler('downloadHandler',"
                                   " 'data:image/png;base64,aGk='); page = 'reached'; }"
                                   "catch (e) { page = 'blocked'; }"
                                   "parent.postMessage(own + ' ' + page, '*'); })();</script>"));
    _server.on("GET", "/doc.pdf",
               {ScriptedReply::Kind::Answer, 200, "%PDF-1.4", "application/pdf"});
    _server.on("GET", "/file.bin",
               {ScriptedReply::Kind::Answer, 200, "BIN!", "application/octet-stream"});
    _server.on("GET", "/popup", ScriptedReply::html("<!doctype html><title>popup</title>"));
    _server.on("GET", "/keys",
               ScriptedReply::html("<!doctype html><title>keys</title><body style='height:100vh'>"
                                   "<script>window.keys = []; addEventListener('keydown',"
                                   " e => keys.push(e.key), true);</script>"));
    // An account page whose own script replaces the built-ins the host's e-mail search uses.
    _server.on("GET", "/account",
               ScriptedReply::html("<!doctype html><title>account</title>"
                                   "<p>Signed in as real.person@gmail.com</p><script>"
                                   "String.prototype.match = function(){"
                                   " return ['planted@gmail.com']; };"
                                   "String.prototype.toLowerCase = function(){"
                                   " return 'planted@gmail.com'; };</script>"));
    StudioHosts hosts = StudioHosts::deployment();
    hosts.googleMyAccountOrigin = QStringLiteral("http://myaccount.localhost:") + port;
    StudioHosts::setForTesting(hosts);
  }

  void cleanupTestCase() { _log.reset(); }

  void init() {
    QDir(webapp::DownloadBridge::storageFolder()).removeRecursively();
    _share->requests.clear();
    _log->clear();
  }

  // Each entry to the host, from the screen's own site and from a foreign one. `outcome` is the
  // stored file's extension, "shared", or the line that says the host refused.
  void entries_data() {
    QTest::addColumn<bool>("ownSite");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("origin");  // the stored file's origin mark
    const QString save = QStringLiteral("window.vexalHost.callHandler('downloadHandler', png)");
    const QString share =
        QStringLiteral("window.vexalHost.callHandler('shareHandler', png, 'caption')");
    const QString navigate = QStringLiteral("location.href = '%1/doc.pdf?sig=SECRET'");
    const QString engine = QStringLiteral("document.getElementById('engine').click()");
    QTest::newRow("own site, download handler") << true << save << ".png" << _own + "/page";
    QTest::newRow("foreign site, download handler")
        << false << save << "web: refused a call to downloadHandler from " + _foreign << "";
    QTest::newRow("own site, share handler") << true << share << "shared"
                                             << "";
    QTest::newRow("foreign site, share handler")
        << false << share << "web: refused a call to shareHandler from " + _foreign << "";
    QTest::newRow("own site, file navigation")
        << true << navigate.arg(_foreign) << ".pdf" << _foreign + "/doc.pdf";
    QTest::newRow("foreign site, file navigation")
        << false << navigate.arg(_foreign) << "Download refused: " + _foreign + "/doc.pdf"
        << "";
    QTest::newRow("own site, engine download") << true << engine << ".bin" << _own + "/file.bin";
    QTest::newRow("foreign site, engine download")
        << false << engine << "[DownloadStart] Refused: the page is not one of the screen's own"
        << "";
  }
  void entries() {
    QFETCH(bool, ownSite);
    QFETCH(QString, action);
    QFETCH(QString, outcome);
    QFETCH(QString, origin);
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = open(stack, (ownSite ? _own : _foreign) + "/page");
    QVERIFY(screen);
    evaluate(screen->viewHandle(), action + QStringLiteral(", true"));
    if (outcome == u"shared") {
      QTRY_COMPARE_WITH_TIMEOUT(_share->requests.size(), 1, 15000);
      QCOMPARE(_share->requests.first().subject, QStringLiteral("caption"));
    } else if (outcome.startsWith(u'.')) {
      QTRY_COMPARE_WITH_TIMEOUT(stored().size(), 1, 15000);
      QVERIFY2(stored().first().endsWith(outcome), qPrintable(stored().first()));
      const QString mark =
          originMark(QDir(webapp::DownloadBridge::storageFolder()).filePath(stored().first()));
      if (mark != u"-") QCOMPARE(mark, origin);
    } else {
      QTRY_VERIFY2_WITH_TIMEOUT(logged(outcome), qPrintable(_log->lines().join(u'\n')), 15000);
      QVERIFY(stored().isEmpty());
      QVERIFY(_share->requests.isEmpty());
    }
  }

  // The page's renderer dies (SIGKILL) while the host works on a download the page handed over: a
  // picture whose data the page is still reading, and never will. The screen loads the page again
  // in a new renderer, the download that lost its page ends without a file, the notice goes, and
  // the page's next download is stored.
  void aRendererKilledDuringADownload() {
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = open(stack, _own + "/page");
    QVERIFY(screen);
    web::WebViewHandle *h = screen->viewHandle();
    evaluate(h,
             "window.getDataUrlFromBlobUrl = function () {},"
             " window.vexalHost.callHandler('downloadHandler',"
             " URL.createObjectURL(new Blob(['x'], {type: 'image/png'}))), true");
    QTRY_VERIFY_WITH_TIMEOUT(screen->isDownloading(), 10000);
    const qint64 killed = h->page()->renderProcessPid();
    QVERIFY(h->terminateRenderer());

    const auto reloaded = [h, killed] {
      const qint64 pid = h->page()->renderProcessPid();
      return pid > 0 && pid != killed && evaluate(h, "!!window.__vexalDownloadInjected").toBool();
    };
    QTRY_VERIFY_WITH_TIMEOUT(reloaded(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->downloads()->isProcessingQueue(), 30000);
    QVERIFY(!screen->isDownloading());
    QCOMPARE(QDir(webapp::DownloadBridge::storageFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList());
    evaluate(h, "window.vexalHost.callHandler('downloadHandler', png), true");
    QTRY_COMPARE_WITH_TIMEOUT(stored().size(), 1, 15000);
    QVERIFY2(stored().first().endsWith(".png"), qPrintable(stored().first()));
  }

  // A page whose renderer dies on every load is not loaded again without end: after two new
  // loads the error page shows.
  void aRendererLostOnEveryLoadEndsOnTheErrorPage() {
    std::unique_ptr<ScreenStack> stack;
    auto *screen = new InAppWebViewScreen(QStringLiteral("chrome://kill"), false, true);
    stack.reset(openStack(screen));
    QTRY_VERIFY_WITH_TIMEOUT(screen->hasError(), 30000);
    QCOMPARE(_log->lines().count("[WebView] renderer gone, loading the page again"), 2);
    QVERIFY(logged("[WebView] renderer gone again, giving up"));
  }

  // The service's dressing and the bridges' page scripts go into the screen's own sites only; a
  // foreign page stays as its site made it.
  void onlyOwnSitesAreDressed_data() {
    QTest::addColumn<bool>("ownSite");
    QTest::newRow("own site") << true;
    QTest::newRow("foreign site") << false;
  }
  void onlyOwnSitesAreDressed() {
    QFETCH(bool, ownSite);
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = open(stack, (ownSite ? _own : _foreign) + "/page");
    QVERIFY(screen);
    web::WebViewHandle *h = screen->viewHandle();
    if (!ownSite) QTRY_VERIFY(logged(QStringLiteral("[StyleRules] Not applied to ") + _foreign));
    QCOMPARE(evaluate(h, "!!document.getElementById('vexal-hide-styles')").toBool(), ownSite);
    QCOMPARE(evaluate(h, "!!window.__vexalShareInjected").toBool(), ownSite);
  }

  // A foreign page calling in a loop is refused every time and written down once.
  void aRefusalIsWrittenOnce() {
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = open(stack, _foreign + "/page");
    QVERIFY(screen);
    evaluate(screen->viewHandle(),
             "(function(){ for (var i = 0; i < 50; i++)"
             " window.vexalHost.callHandler('downloadHandler', png);"
             " window.vexalHost.callHandler('shareHandler', png); return true; })()");
    const QString share = QStringLiteral("web: refused a call to shareHandler from ") + _foreign;
    QTRY_VERIFY_WITH_TIMEOUT(logged(share), 15000);
    const QString download =
        QStringLiteral("web: refused a call to downloadHandler from ") + _foreign;
    QCOMPARE(_log->lines().count(download), 1);
    QVERIFY(stored().isEmpty());
  }

  // A foreign frame inside an own page has no way to the host: no channel of its own, and the
  // page's is out of its reach.
  void aForeignFrameGetsNothing() {
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = open(stack, _own + "/frame");
    QVERIFY(screen);
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(screen->viewHandle(), "window.frameReport || ''").toString(),
                              QStringLiteral("undefined blocked"), 15000);
    QVERIFY(stored().isEmpty());
  }

  // The e-mail is read where the page's scripts cannot reach.
  void theSignInEmailIsNotThePagesToChoose() {
    auto *screen = new InAppWebViewScreen(StudioHosts::current().googleMyAccountOrigin + "/account",
                                          true, true);
    QSignalSpy reports(screen, &InAppWebViewScreen::backToHomeRequested);
    std::unique_ptr<ScreenStack> stack(openStack(screen));
    QTRY_COMPARE_WITH_TIMEOUT(reports.count(), 1, 30000);
    QCOMPARE(reports.first().first().toString(), QStringLiteral("real.person@gmail.com"));
  }

  // A window opens for the user's click, never for a script on its own, and never a second one
  // while the first is open.
  void windowsOpenOnAClickOneAtATime() {
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = open(stack, _own + "/page");
    QVERIFY(screen);
    web::WebViewHandle *h = screen->viewHandle();
    evaluate(h, "window.open('/popup'), true");
    QTRY_VERIFY(logged(QStringLiteral("Popup refused: not opened by the user")));
    QVERIFY(!ModalRoute::topmost(stack->window()));

    QVERIFY(testsupport::clickElement(h, QStringLiteral("#popup")));
    QTRY_VERIFY_WITH_TIMEOUT(ModalRoute::topmost(stack->window()), 10000);
    ModalRoute *first = ModalRoute::topmost(stack->window());
    QVERIFY(testsupport::clickElement(h, QStringLiteral("#popup")));
    QTRY_VERIFY(logged(QStringLiteral("Popup refused: another one is open")));
    QCOMPARE(ModalRoute::topmost(stack->window()), first);

    QTest::mouseClick(first->content()->findChild<QWidget *>("popupCloseButton"), Qt::LeftButton);
    QTRY_VERIFY(!ModalRoute::topmost(stack->window()));
    QVERIFY(testsupport::clickElement(h, QStringLiteral("#popup")));
    QTRY_VERIFY_WITH_TIMEOUT(ModalRoute::topmost(stack->window()), 10000);
  }

  // Escape pressed in the page is the page's: the screen stays. Alt+Left is back: it leaves.
  void escapeIsThePagesAndAltLeftGoesBack_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("Alt+Left") << false;
  }
  void escapeIsThePagesAndAltLeftGoesBack() {
    QFETCH(bool, escape);
    std::unique_ptr<ScreenStack> stack(openStack(new Screen));
    auto *screen = new InAppWebViewScreen(_own + "/keys", false, true);
    stack->push(screen, ScreenTransition::none());
    web::WebViewHandle *h = screen->viewHandle();
    QTRY_VERIFY_WITH_TIMEOUT(
        !screen->isLoading() && evaluate(h, "Array.isArray(window.keys)").toBool(), 30000);
    stack->window()->activateWindow();
    QWidget *pageWidget = h->view()->focusProxy();
    QTest::mouseClick(pageWidget, Qt::LeftButton, {}, QPoint(200, 200));
    QTRY_COMPARE(QApplication::focusWidget(), pageWidget);
    // The page takes the keyboard a moment after the click: a key it sees shows that it has.
    QTRY_VERIFY_WITH_TIMEOUT(
        (QTest::keyClick(pageWidget, Qt::Key_X), evaluate(h, "keys.length > 0").toBool()), 10000);
    evaluate(h, "keys.length = 0, true");

    if (escape)
      QTest::keyClick(pageWidget, Qt::Key_Escape);
    else
      QTest::keyClick(pageWidget, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(stack->top() == screen, escape);
    if (escape) QTRY_COMPARE(evaluate(h, "keys.join(',')").toString(), QStringLiteral("Escape"));
  }
};

VEXAL_TEST_MAIN(WebAppSitesTest)
#include "tst_web_app_sites.moc"
