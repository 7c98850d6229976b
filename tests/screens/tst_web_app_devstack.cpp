// The web app screen against vexal_devstack with the real browser engine: the Google sign-in on
// the stand-in ends on a consent page and then the account page, and the screen reports it once
// with the e-mail; the service's style rules hide the account page's promotion from the next load
// stop on; the home screen's "Connect Google account" road end to end; and the page's shares
// reaching the share sheet as files.

#include "account_test_support.h"
#include "devstack_process.h"
#include "held_share.h"
#include "platform/platform.h"
#include "platform/qt_app_lifecycle.h"
#include "platform/qt_gallery_saver.h"
#include "platform/qt_known_folders.h"
#include "platform/qt_permissions.h"
#include "platform/web/browser_profile.h"
#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "screens/home_screen.h"
#include "screens/in_app_web_view_screen.h"
#include "screens/webapp/download_bridge.h"
#include "screens/webapp/share_bridge.h"
#include "services/api_service.h"
#include "studio/config/studio_hosts.h"
#include "support/await_task.h"
#include "support/page_click.h"
#include "support/test_environment.h"
#include "ui/floating_notice.h"
#include "ui/modal_route.h"
#include "ui/screen_stack.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

using namespace accounttest;

namespace {

// A loopback HTTP server that answers a page at once and holds the service's style rules until
// the test lets them go, so that they arrive after the page has stopped loading.
class LateRulesServer : public QObject {
 public:
  QString start() {
    connect(&_tcp, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = _tcp.nextPendingConnection()) {
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
      }
    });
    if (!_tcp.listen(QHostAddress::LocalHost)) return {};
    return QStringLiteral("http://127.0.0.1:%1").arg(_tcp.serverPort());
  }
  bool rulesAsked() const { return !_held.isEmpty(); }
  void releaseRules(const QByteArray &json) {
    for (const QPointer<QTcpSocket> &s : std::as_const(_held))
      if (s) answer(s, "application/json", json);
    _held.clear();
  }

 private:
  void onRead(QTcpSocket *s) {
    QByteArray &buffer = _buffers[s];
    buffer += s->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    const QByteArray target = buffer.split(' ').value(1);
    buffer.clear();
    if (target.startsWith("/api/settings/webview-style-rules"))
      _held.append(s);
    else
      answer(s, "text/html", "<!doctype html><title>late</title><div id=\"late\">Late</div>");
  }
  static void answer(QTcpSocket *s, const QByteArray &type, const QByteArray &body) {
    s->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    s->disconnectFromHost();
  }

  QTcpServer _tcp;
  QHash<QTcpSocket *, QByteArray> _buffers;
  QList<QPointer<QTcpSocket>> _held;
};

}  // namespace

class WebAppDevstackTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;
  QTemporaryDir _temp;
  HeldShare *_share = nullptr;

  static QVariant evaluate(web::WebViewHandle *h, const QString &script) {
    const auto r = testsupport::awaitTask(h->evaluate(script));
    return r ? r->value : QVariant();
  }

  // The labs page, loaded and ready to save; the folders start empty.
  InAppWebViewScreen *openLabs(std::unique_ptr<ScreenStack> &stack) {
    QDir(webapp::DownloadBridge::storageFolder()).removeRecursively();
    QDir(QtGallerySaver::albumFolder(QStringLiteral("Vexal"))).removeRecursively();
    auto *screen = new InAppWebViewScreen(
        _devstack.origin("gemini.localhost") + "/labs/webapp-test", false, true);
    stack.reset(openStack(screen));
    web::WebViewHandle *h = screen->viewHandle();
    if (!QTest::qWaitFor([h] { return evaluate(h, "!!window.__vexalDownloadInjected").toBool(); },
                         30000))
      return nullptr;
    return screen;
  }

  // The contents of the files in `folder`, sorted.
  static QList<QByteArray> contents(const QString &folder) {
    QList<QByteArray> out;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files)) {
      QFile file(f.filePath());
      if (file.open(QIODevice::ReadOnly)) out << file.readAll();
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  static void clearCookies() {
    web::BrowserProfile::shared().profile()->cookieStore()->deleteAllCookies();
  }

  // Signs in on the stand-in's form shown in `h`, as a person would.
  static void signInOnForm(web::WebViewHandle *h, const QString &email) {
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(h, "!!document.getElementById('identifierId')").toBool(),
                             30000);
    evaluate(h, QStringLiteral("document.getElementById('identifierId').value = '%1', "
                               "document.getElementById('signin-form').submit(), true")
                    .arg(email));
  }

 private slots:
  void initTestCase() {
    QVERIFY(_devstack.start());
    registerFacilities(_devstack.baseUrl() + "/api");
    Platform::registerLifecycle(std::make_unique<QtAppLifecycle>());
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
    Platform::registerGallerySaver(std::make_unique<QtGallerySaver>());
    Platform::registerPermissions(std::make_unique<QtPermissions>());
    // Share copies go to the temporary folder, which follows TMPDIR.
    QVERIFY(_temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(_temp.path()));
    auto share = std::make_unique<HeldShare>();
    _share = share.get();
    Platform::registerShare(std::move(share));
    StudioHosts::setForTesting(_devstack.studioHosts());
    HomeScreen::setTiming({std::chrono::hours(1)});
    resetStoredState();
    const QString token = _devstack.signIn(QStringLiteral("9811122233"));
    QVERIFY(!token.isEmpty());
    storeToken(token);
    wakeCookieStore();
  }

  void cleanupTestCase() { QCOMPARE(_devstack.stop(), 0); }

  void init() {
    _share->requests.clear();
    _share->answer = ShareResult::success;
    _share->hold = false;
  }

  void connectGoogleFromTheHomeScreen() {
    clearCookies();
    std::unique_ptr<ScreenStack> stack(
        openHome(QStringLiteral("Kiran"), QSize(1440, 900), {std::chrono::hours(1)}));
    auto *home = qobject_cast<HomeScreen *>(stack->top());
    QTRY_VERIFY_WITH_TIMEOUT(home->googleChecked(), 10000);
    QVERIFY(!home->googleConnected());
    QTRY_VERIFY_WITH_TIMEOUT(home->googleLoginUrl().contains(QLatin1String("consent")), 10000);
    auto *connectButton = home->findChild<QAbstractButton *>("connectGoogleButton");
    QVERIFY(connectButton->isVisible());
    QVERIFY(!home->centreButtonActive());

    QTest::mouseClick(connectButton, Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<InAppWebViewScreen *>(stack->top()));
    auto *webApp = static_cast<InAppWebViewScreen *>(stack->top());
    QCOMPARE(webApp->url(), home->googleLoginUrl());
    signInOnForm(webApp->viewHandle(), QStringLiteral("kiran@example.com"));
    if (QTest::currentTestFailed()) return;

    // The sign-in completes, the screen closes and the home screen finds the cookies.
    QTRY_COMPARE_WITH_TIMEOUT(stack->top(), static_cast<Screen *>(home), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(home->googleConnected(), 10000);
    QVERIFY(!connectButton->isVisible());
    QVERIFY(home->centreButtonActive());
  }

  void signInReportedOnceWithTheEmail() {
    clearCookies();
    QStringList reports;
    auto *screen = new InAppWebViewScreen(
        _devstack.origin("accounts.localhost") + "/ServiceLogin?continue=" +
            QUrl::toPercentEncoding(
                _devstack.origin("accounts.localhost") + "/signin/oauth/consent?continue=" +
                QUrl::toPercentEncoding(_devstack.origin("myaccount.localhost") + "/")),
        true, true);
    connect(screen, &InAppWebViewScreen::backToHomeRequested, this,
            [&reports](const QString &email) {
              reports.append(email.isEmpty() ? QStringLiteral("<none>") : email);
            });
    std::unique_ptr<ScreenStack> stack(openStack(screen));
    QSignalSpy checks(screen, &InAppWebViewScreen::signInCheckFinished);
    signInOnForm(screen->viewHandle(), QStringLiteral("Zoe.Kim@gmail.com"));
    if (QTest::currentTestFailed()) return;
    // Both the consent page and the account page count as a finished sign-in; it is reported
    // once, with the address the pages carry.
    QTRY_COMPARE_WITH_TIMEOUT(checks.count(), 2, 30000);
    QVERIFY(screen->viewHandle()->url().host() == QLatin1String("myaccount.localhost"));
    QCOMPARE(reports, QStringList{QStringLiteral("zoe.kim@gmail.com")});
    QVERIFY(screen->loginHandled());
  }

  // The promotion is named only by the service's rules, the banner by the built-in list too.
  void serviceRulesHideFromTheNextLoadStop() {
    auto *screen =
        new InAppWebViewScreen(_devstack.origin("myaccount.localhost") + "/", false, true);
    std::unique_ptr<ScreenStack> stack(openStack(screen));
    web::WebViewHandle *h = screen->viewHandle();
    QTRY_VERIFY_WITH_TIMEOUT(screen->styleRulesFetched(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 30000);
    QCOMPARE(h->url().host(), QStringLiteral("myaccount.localhost"));
    QTRY_VERIFY(evaluate(h, "!!document.getElementById('vexal-hide-styles')").toBool());
    QCOMPARE(
        evaluate(h, "getComputedStyle(document.getElementById('promo-banner')).display").toString(),
        QStringLiteral("none"));

    QSignalSpy stopped(h, &web::WebViewHandle::loadStopped);
    h->reload();
    QTRY_VERIFY_WITH_TIMEOUT(stopped.count() > 0 && !screen->isLoading(), 30000);
    QTRY_VERIFY(
        evaluate(h, "document.getElementById('account-promo').classList.contains('vexal-hidden')")
            .toBool());
    QCOMPARE(evaluate(h, "getComputedStyle(document.getElementById('account-promo')).display")
                 .toString(),
             QStringLiteral("none"));
  }

  // A blob image and a data image from the page end up byte for byte in the image folder and in
  // the gallery album, named by the screen.
  void pageImagesAreSaved() {
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = openLabs(stack);
    QVERIFY(screen);
    web::WebViewHandle *h = screen->viewHandle();
    evaluate(h,
             "document.getElementById('save-blob').click(), "
             "document.getElementById('save-data').click(), true");
    QList<QByteArray> expected;
    for (const char *color : {"red", "blue"})
      expected << QByteArray::fromBase64(
          evaluate(h, QStringLiteral("window.labImages['%1'].split(',')[1]").arg(color))
              .toString()
              .toLatin1());
    std::sort(expected.begin(), expected.end());
    QVERIFY(!expected.first().isEmpty());
    const QString folder = webapp::DownloadBridge::storageFolder();
    const QString album = QtGallerySaver::albumFolder(QStringLiteral("Vexal"));
    QTRY_COMPARE_WITH_TIMEOUT(contents(album).size(), 2, 30000);
    QCOMPARE(contents(folder), expected);
    QCOMPARE(contents(album), expected);
    for (const QString &name : QDir(folder).entryList(QDir::Files))
      QVERIFY2(QRegularExpression("^vexal_\\d+_[a-z0-9]{6}_1\\.png$").match(name).hasMatch(),
               qPrintable(name));
  }

  // Three images within two seconds travel as one batch and end with one confirmation.
  void aBatchOfThreeIsConfirmedOnce() {
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = openLabs(stack);
    QVERIFY(screen);
    evaluate(screen->viewHandle(), "document.getElementById('save-three').click(), true");
    QTRY_VERIFY_WITH_TIMEOUT(screen->isDownloading(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isDownloading(), 30000);
    FloatingNotice *notice = FloatingNotice::current(stack.get());
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Downloaded 3 files to vexal album"));
    QCOMPARE(contents(webapp::DownloadBridge::storageFolder()).size(), 3);
  }

  // A window the page opens shows in a dialog over the screen, on the page's own new window; its
  // close button ends it.
  void popupsOpenInADialog() {
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = openLabs(stack);
    QVERIFY(screen);
    // A window opens only for the user's own click.
    QVERIFY(testsupport::clickElement(screen->viewHandle(), QStringLiteral("#open-popup")));
    QTRY_VERIFY_WITH_TIMEOUT(ModalRoute::topmost(stack->window()), 10000);
    ModalRoute *route = ModalRoute::topmost(stack->window());
    QCOMPARE(route->content()->objectName(), QStringLiteral("webAppPopup"));
    auto *popup = route->content()->findChild<web::BrowserView *>("webAppPopupView");
    QVERIFY(popup && popup->attachedToWindow());
    QTRY_COMPARE_WITH_TIMEOUT(popup->url().query(), QStringLiteral("popup=1"), 30000);
    QTest::mouseClick(route->content()->findChild<QWidget *>("popupCloseButton"), Qt::LeftButton);
    QTRY_VERIFY(!ModalRoute::topmost(stack->window()));
  }

  // Two pictures shared by the page reach the share sheet as two files of the temporary folder,
  // in order, byte for byte, with the page's text as subject and message.
  void pageSharesTwoImages() {
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = openLabs(stack);
    QVERIFY(screen);
    web::WebViewHandle *h = screen->viewHandle();
    evaluate(h, "document.getElementById('share-images').click(), true");
    QTRY_COMPARE_WITH_TIMEOUT(_share->requests.size(), 1, 30000);
    const ShareRequest r = _share->requests.first();
    QCOMPARE(r.subject, QStringLiteral("Two pictures"));
    QCOMPARE(r.text, QStringLiteral("Two pictures"));
    QCOMPARE(r.files.size(), 2);
    const char *colors[] = {"orange", "teal"};
    for (int i = 0; i < 2; ++i) {
      const QFileInfo info(r.files[i].path);
      QCOMPARE(QFileInfo(info.absolutePath()).absolutePath(), QDir(_temp.path()).absolutePath());
      QVERIFY2(QRegularExpression(QStringLiteral("^vexal_\\d+_[a-z0-9]{6}_%1\\.png$").arg(i + 1))
                   .match(info.fileName())
                   .hasMatch(),
               qPrintable(info.fileName()));
      QCOMPARE(r.files[i].mimeType, QStringLiteral("image/png"));
      QFile file(info.filePath());
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(
          file.readAll(),
          QByteArray::fromBase64(
              evaluate(h, QStringLiteral("window.labImages['%1'].split(',')[1]").arg(colors[i]))
                  .toString()
                  .toLatin1()));
    }
    QTRY_COMPARE(evaluate(h, "window.lastShare").toString(), QStringLiteral("shared"));
    QTRY_VERIFY(!screen->isSharing());
    FloatingNotice *notice = FloatingNotice::current(stack.get());
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Shared 2 file(s) successfully!"));
  }

  // A shared link is fetched by the host and shared as a file; with no text, the page's title is
  // the caption. While it runs, the page's next share is dropped, not queued.
  void aLinkShareAndOneAtATime() {
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = openLabs(stack);
    QVERIFY(screen);
    web::WebViewHandle *h = screen->viewHandle();
    // Each share's copy is read while it is the latest: the next share replaces it.
    const auto sharedTheLabsPage = [](const ShareRequest &r) {
      QCOMPARE(r.subject, QStringLiteral("Labs"));
      QCOMPARE(r.files.size(), 1);
      QVERIFY2(r.files[0].path.endsWith(QLatin1String("_1.html")), qPrintable(r.files[0].path));
      QCOMPARE(r.files[0].mimeType, QStringLiteral("text/html"));
      QFile file(r.files[0].path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QVERIFY(file.readAll().contains("<h1>Labs: files and sharing</h1>"));
    };
    _share->hold = true;
    evaluate(h, "document.getElementById('share-link').click(), true");
    QTRY_COMPARE_WITH_TIMEOUT(_share->requests.size(), 1, 30000);
    sharedTheLabsPage(_share->requests.first());
    if (QTest::currentTestFailed()) return;
    QVERIFY(screen->isSharing());
    QCOMPARE(screen->shareStatus(), QStringLiteral("Opening share dialog..."));
    const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
    if (!dir.isEmpty()) stack->grab().save(dir + "/webapp-share-opening.png");

    evaluate(h, "document.getElementById('share-images').click(), true");
    QTRY_COMPARE(evaluate(h, "window.lastShare").toString(), QStringLiteral("shared"));
    _share->hold = false;
    _share->release();
    QTRY_VERIFY(!screen->isSharing());
    // The next share is the page's next request, not the dropped one.
    evaluate(h, "document.getElementById('share-link').click(), true");
    QTRY_COMPARE_WITH_TIMEOUT(_share->requests.size(), 2, 30000);
    QTRY_VERIFY(!screen->isSharing());
    QCOMPARE(_share->requests.size(), 2);
    sharedTheLabsPage(_share->requests.last());
  }

  // Rules that arrive after the page stopped loading are not pushed into it; the next load stop
  // applies them.
  void lateRulesWaitForTheNextLoadStop() {
    LateRulesServer server;
    const QString base = server.start();
    QVERIFY(!base.isEmpty());
    ApiService::setBaseUrl(base + "/api");
    auto restore = qScopeGuard([this] { ApiService::setBaseUrl(_devstack.baseUrl() + "/api"); });
    // The page under a name of the screen's own sites, which the rules are for.
    const QString page =
        QStringLiteral("http://late.localhost:") + base.section(u':', -1) + QStringLiteral("/page");
    auto *screen = new InAppWebViewScreen(page, false, true);
    std::unique_ptr<ScreenStack> stack(openStack(screen));
    web::WebViewHandle *h = screen->viewHandle();
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(h, "!!window.__vexalShareInjected").toBool(), 30000);
    QVERIFY(server.rulesAsked());
    QVERIFY(!screen->styleRulesFetched());

    server.releaseRules("{\"success\":true,\"hide_selectors\":[\"#late\"],\"style_rules\":[]}");
    QTRY_VERIFY_WITH_TIMEOUT(screen->styleRulesFetched(), 10000);
    // Scripts run in the order they were sent: anything the fetch pushed has run by now.
    const QString hidden = QStringLiteral(
        "document.getElementById('late').classList.contains('vexal-hidden') + ' ' +"
        " getComputedStyle(document.getElementById('late')).display");
    QCOMPARE(evaluate(h, hidden).toString(), QStringLiteral("false block"));

    h->reload();
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(h, hidden).toString(), QStringLiteral("true none"), 30000);
  }

  // Text alone is the page's own business: the host is never asked.
  void textOnlyStaysWithThePage() {
    std::unique_ptr<ScreenStack> stack;
    InAppWebViewScreen *screen = openLabs(stack);
    QVERIFY(screen);
    web::WebViewHandle *h = screen->viewHandle();
    QVERIFY(evaluate(h, "!!window.__vexalShareInjected").toBool());
    evaluate(h, "document.getElementById('share-text').click(), true");
    QTRY_VERIFY(evaluate(h, "window.lastShare").toString() != QLatin1String("pending"));
    QVERIFY(!screen->isSharing());
    QVERIFY(_share->requests.isEmpty());
  }
};

VEXAL_TEST_MAIN(WebAppDevstackTest)
#include "tst_web_app_devstack.moc"
