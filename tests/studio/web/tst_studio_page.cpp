// The studio's page scripts and the whole studio (surface, shell, main view, controller) against a
// real engine and fixture pages served on loopback under the studio's own host names.

#include "platform/web/browser_page.h"
#include "platform/web/browser_profile.h"
#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "studio/app/image_collection.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_hosts.h"
#include "studio/downloads/download_saver.h"
#include "studio/splash/splash_view.h"
#include "studio/surface/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "studio/web/main_web_view.h"
#include "studio/web/studio_messages.h"
#include "studio/web/studio_page.h"
#include "studio/web/studio_scripts.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"
#include "support/test_images.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

namespace {

QByteArray fixture(const QString &name) {
  QFile f(testsupport::sourceDir() + "/tests/fixtures/studio/" + name);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

ScriptedReply html(const QByteArray &body) {
  return {ScriptedReply::Kind::Answer, 200, body, "text/html; charset=utf-8"};
}

using testsupport::pngBytes;

}  // namespace

class StudioPageTest : public QObject {
  Q_OBJECT

  RecordingHttpServer _server;
  QString _port;
  QString _diag;
  std::optional<StudioScripts> _scripts;

  QString gemini(const QString &path) const {
    return QStringLiteral("http://gemini.localhost:%1%2").arg(_port, path);
  }
  QString other(const QString &path) const {
    return QStringLiteral("http://other.localhost:%1%2").arg(_port, path);
  }

  // A browser view with the main view's scripts whose `vexal` handler records every message.
  struct Recorded {
    std::unique_ptr<web::BrowserView> view;
    std::shared_ptr<QStringList> messages = std::make_shared<QStringList>();
  };
  Recorded recorded(const QString &url) {
    Recorded r;
    web::BrowserView::Options o;
    o.settings.multipleWindows = true;
    o.scripts = _scripts->forMainView();
    r.view = std::make_unique<web::BrowserView>(o);
    r.view->resize(1000, 700);
    r.view->show();
    auto messages = r.messages;
    r.view->handle()->addHandler("vexal", {"*"}, [messages](const QVariantList &args) {
      if (!args.isEmpty()) *messages << args.first().toString();
      return QVariant();
    });
    r.view->handle()->loadUrl(QUrl(url));
    return r;
  }
  // A real key press, the way the user makes it: through the window into whatever has the focus
  // inside the page.
  static void pressKey(web::BrowserView *view, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    view->activateWindow();
    view->setFocus();
    QTest::keyClick(view->focusProxy() ? view->focusProxy() : view, key, mods);
  }

  static QJsonObject lastJson(const QStringList &messages, const QString &type) {
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
      const QJsonObject o = QJsonDocument::fromJson(it->toUtf8()).object();
      if (o.value("type").toString() == type) return o;
    }
    return {};
  }

  static QByteArray transportState(const StudioController *c) {
    if (!c->mainView()) return "no view";
    const auto r = testsupport::awaitTask(c->mainView()->evaluate(
        "(typeof qt === 'undefined' ? 'no qt' : (qt.webChannelTransport ? 'there' : 'missing')) +"
        " ' / host ' + typeof window.vexalHost + ' / frame ' + (window.__vexalAppFrame === true)"));
    return r && r->ok ? r->value.toString().toUtf8() : QByteArray("no answer");
  }

  // What the controller knows and the end of its log, for messages of failed waits.
  QByteArray stateOf(const StudioController *c) const {
    QFile log(_diag + "/browser.log");
    QByteArrayList lines =
        log.open(QIODevice::ReadOnly) ? log.readAll().trimmed().split('\n') : QByteArrayList();
    lines = lines.mid(qMax(0, lines.size() - 12));
    for (QByteArray &line : lines) line = line.mid(11);  // the time of day is enough
    return QStringLiteral("ready %1, splash %2 (generation %3), stuck %4, main view %5, url %6")
               .arg(c->ready())
               .arg(c->splashVisible())
               .arg(c->splashGeneration())
               .arg(c->stuckCount())
               .arg(c->mainView() != nullptr)
               .arg(c->currentMainUrl().value_or(QStringLiteral("none")))
               .toUtf8() +
           "; transport " + transportState(c) + "; log:\n" + lines.join('\n');
  }

  std::unique_ptr<StudioSurface> openStudio(const QString &url) {
    auto surface = std::make_unique<StudioSurface>(url, true, StudioController::TokenSource{});
    surface->resize(1200, 800);
    surface->show();
    return surface;
  }

 private slots:
  void initTestCase() {
    qputenv("VEXAL_DATA_DIR", (testsupport::homeDir() + "/studio-data").toUtf8());
    // As the host does before anything touches the browser profile.
    QVERIFY(web::BrowserProfile::setStoragePath(testsupport::homeDir() + "/studio-data/browser"));
    _diag = testsupport::homeDir() + "/diag";
    qputenv("VEXAL_DIAG", _diag.toUtf8());
    _port = _server.start().section(u':', -1);
    _server.on("GET", "/share/studio", html(fixture("studio.html")));
    _server.on("GET", "/share/signed-out", html(fixture("signed_out.html")));
    _server.on("GET", "/share/leaving", html(fixture("leaving.html")));
    _server.on("GET", "/share/never", ScriptedReply::hang());
    _server.on("GET", "/ServiceLogin", html(fixture("accounts.html")));
    _server.on("GET", "/intruder.html", html(fixture("intruder.html")));
    _server.on("GET", "/foreign.html", html(fixture("foreign.html")));
    _server.on("GET", "/media.html", html(fixture("media.html")));
    _server.on("GET", "/pic.png", {ScriptedReply::Kind::Answer, 200, pngBytes(), "image/png"});
    StudioHosts::setForTesting({"http://gemini.localhost:" + _port,
                                "http://accounts.localhost:" + _port,
                                "http://myaccount.localhost:" + _port,
                                "http://accounts.youtube.localhost:" + _port,
                                {}});
    _scripts = testsupport::awaitTask(StudioScripts::load());
    QVERIFY(_scripts.has_value());
  }

  // ---- the scripts on their own ----

  void scriptsReportTheStudioPage() {
    Recorded r = recorded(gemini("/share/studio"));
    QStringList &m = *r.messages;
    QTRY_VERIFY_WITH_TIMEOUT(m.contains("vexal-ready"), 10000);
    QVERIFY(m.contains("vexal-dpr:1"));
    QVERIFY(!std::any_of(m.begin(), m.end(),
                         [](const QString &s) { return s.startsWith("vexal-signin:"); }));
    web::WebViewHandle *h = r.view->handle();

    h->evaluate("document.getElementById('new-chat').click()");
    QTRY_VERIFY(m.contains("vexal-sidebar-click"));

    h->evaluate(StudioController::hostEventScript("vexal-collect-images"));
    QTRY_VERIFY(lastJson(m, "vexal-images").value("items").toArray().first().toObject().value(
                    "name") == QStringLiteral("large.png"));
    // What the host's reader and collection make of the page's answer.
    StudioMessages reader(StudioMessages::Sender::main);
    ImageCollection collection;
    connect(&reader, &StudioMessages::imagesFound, &collection, &ImageCollection::add);
    connect(&reader, &StudioMessages::imagePartFound, &collection, &ImageCollection::addPart);
    const QStringList answer = m;
    const auto collected = testsupport::awaitTask(collection.gather(
        [&]() -> QCoro::Task<> {
          for (const QString &text : answer) reader.receive(text, QUrl(gemini("/share/studio")));
          co_return;
        },
        0ms));
    QVERIFY(collected.has_value());
    QMap<QString, QString> sources;
    for (const QVariant &item : *collected)
      sources.insert(item.toMap().value("name").toString(), item.toMap().value("src").toString());
    // The 8-pixel image is not a picture on screen.
    QCOMPARE(sources.keys(), QStringList({"from the web", "large.png", "made.png"}));
    QCOMPARE(sources.value("from the web"), gemini("/pic.png"));
    QVERIFY(sources.value("made.png").startsWith("data:image/png;base64,"));
    // The large one came in parts and is whole again.
    const QString large = sources.value("large.png");
    QVERIFY2(large.size() > 262144, qPrintable(QString::number(large.size())));
    QVERIFY(m.filter("\"vexal-image-part\"").size() >= 2);
    QCOMPARE(QImage::fromData(QByteArray::fromBase64(large.section(',', 1).toLatin1())).size(),
             QSize(320, 320));

    h->evaluate(StudioController::hostEventScript("vexal-dump-source"));
    QTRY_VERIFY(!lastJson(m, "vexal-source").isEmpty());
    const QString source = lastJson(m, "vexal-source").value("html").toString();
    QVERIFY(source.contains("fixture-source-marker"));
    // The pictures' data addresses are cut to their start in the copy, not in the page.
    QVERIFY2(source.size() < 65536, qPrintable(QString::number(source.size())));
    QVERIFY(source.contains(QString::number(large.size()) + " characters)"));
    const auto kept = testsupport::awaitTask(h->evaluate("document.getElementById('large').src.length"));
    QVERIFY(kept && kept->ok);
    QCOMPARE(kept->value.toLongLong(), qint64(large.size()));

    h->evaluate("save()");
    QTRY_VERIFY(!lastJson(m, "vexal-download").isEmpty());
    const QJsonObject download = lastJson(m, "vexal-download");
    QCOMPARE(download.value("name").toString(), QStringLiteral("made by app.png"));
    const QString data = download.value("data").toString();
    QVERIFY(data.startsWith("data:image/png;base64,"));
    QVERIFY(!QImage::fromData(QByteArray::fromBase64(data.section(',', 1).toLatin1())).isNull());

    // A key event that a script makes up is not the user's and is dropped; the dpr message
    // after it shows that it was handled.
    h->evaluate(
        "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'F5'})), "
        "window.vexalHost.callHandler('vexal', 'vexal-dpr:3')");
    QTRY_VERIFY(m.contains("vexal-dpr:3"));
    QCOMPARE(m.filter("vexal-key:"), QStringList());

    pressKey(r.view.get(), Qt::Key_Escape);
    QTRY_VERIFY(m.contains("vexal-key:esc"));
    pressKey(r.view.get(), Qt::Key_Home, Qt::ControlModifier);
    QTRY_VERIFY(m.contains("vexal-key:home"));
    // Home alone is the page's own key.
    pressKey(r.view.get(), Qt::Key_Home);
    pressKey(r.view.get(), Qt::Key_F11);
    QTRY_VERIFY(m.contains("vexal-key:f11"));
    QCOMPARE(m.count("vexal-key:home"), 1);
  }

  void picturesMadeAtOnceGoToTheHostOneAfterTheOther() {
    Recorded r = recorded(gemini("/share/studio"));
    QStringList &m = *r.messages;
    QTRY_VERIFY_WITH_TIMEOUT(m.contains("vexal-ready"), 10000);
    // Three large pictures of noise appear together, as a page showing its history would.
    r.view->handle()->evaluate(R"((() => {
      for (let i = 0; i < 3; i++) {
        const canvas = document.createElement('canvas');
        canvas.width = canvas.height = 300;
        const context = canvas.getContext('2d');
        const pixels = context.createImageData(300, 300);
        for (let k = 0; k < pixels.data.length; k++) pixels.data[k] = k % 4 == 3 ? 255 : Math.random() * 256;
        context.putImageData(pixels, 0, 0);
        const img = new Image();
        img.setAttribute('data-file-name', 'noise' + i + '.png');
        img.src = canvas.toDataURL('image/png');
        document.body.appendChild(img);
      }
    })(), true)");
    auto madeNames = [&] {
      QStringList names;
      for (const QString &text : m)
        if (const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            o.value("type") == QStringLiteral("vexal-made"))
          names << o.value("name").toString();
      return names;
    };
    QTRY_VERIFY_WITH_TIMEOUT(madeNames().filter("noise").size() == 3, 20000);
    // Each picture's parts come whole and in order before the next picture's first part.
    QList<qint64> order;
    qint64 at = 0;
    for (const QString &text : m) {
      const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
      if (o.value("type") == QStringLiteral("vexal-made-part")) {
        const qint64 image = o.value("image").toInteger();
        if (order.isEmpty() || order.last() != image) {
          QVERIFY2(!order.contains(image),
                   qPrintable(QStringLiteral("picture %1 again").arg(image)));
          order << image;
          at = 0;
        }
        QCOMPARE(o.value("at").toInteger(), at);
        at += o.value("data").toString().size();
      } else if (o.value("type") == QStringLiteral("vexal-made") &&
                 o.value("src").toString().startsWith("vexal-parts:")) {
        QVERIFY(!order.isEmpty());
        QCOMPARE(o.value("src").toString(), QStringLiteral("vexal-parts:%1").arg(order.last()));
      }
    }
    QVERIFY2(order.size() >= 3, qPrintable(QString::number(order.size())));
  }

  void scriptsAskForSignInWhenThePageDoes() {
    Recorded r = recorded(gemini("/share/signed-out"));
    QStringList &m = *r.messages;
    QTRY_VERIFY_WITH_TIMEOUT(!m.filter("vexal-signin:").isEmpty(), 10000);
    const QString url = m.filter("vexal-signin:").first().mid(13);
    QVERIFY2(url.startsWith("http://accounts.localhost:" + _port + "/ServiceLogin?continue="),
             qPrintable(url));
    QVERIFY(!m.contains("vexal-ready"));
  }

  void frameKeysReachTheHostOnlyWithTheNonce() {
    Recorded r = recorded(gemini("/share/studio?framekey"));
    QStringList &m = *r.messages;
    // The top frame's control message comes after everything the frame tried, its made-up F5
    // included: none of it reached the host.
    QTRY_VERIFY_WITH_TIMEOUT(m.contains("vexal-dpr:2"), 10000);
    QCOMPARE(m.filter("vexal-key:"), QStringList());
    // A real F5 pressed while the frame has the focus goes through the frame's key script.
    const auto focusedTag = [&r] {
      return testsupport::awaitTask(
                 r.view->handle()->evaluate("document.querySelector('iframe').focus(), "
                                            "document.activeElement.tagName"))
          .value_or(web::ScriptResult{})
          .value.toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(focusedTag(), QStringLiteral("IFRAME"), 10000);
    pressKey(r.view.get(), Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(m.contains("vexal-key:f5"), 10000);
    QCOMPARE(m.filter("vexal-key:"), QStringList{"vexal-key:f5"});
  }

  void panelPagesDoNotStartMediaByThemselves_data() {
    QTest::addColumn<bool>("withScripts");
    QTest::addColumn<QString>("expected");
    // Without the panel's scripts the engine (told to allow it) tries to play and fails only for
    // want of a source; with them the page is refused at once.
    QTest::newRow("engine alone") << false << "refused:NotSupportedError";
    QTest::newRow("panel scripts") << true << "refused:NotAllowedError";
  }
  void panelPagesDoNotStartMediaByThemselves() {
    QFETCH(bool, withScripts);
    QFETCH(QString, expected);
    web::BrowserView::Options o;
    o.settings.mediaPlaybackRequiresUserGesture = false;
    if (withScripts) o.scripts = _scripts->forPanel();
    web::BrowserView view(o);
    view.show();
    view.handle()->loadUrl(QUrl(other("/media.html")));
    QString log;
    QTRY_VERIFY_WITH_TIMEOUT(
        (log = testsupport::awaitTask(view.handle()->evaluate("(window.playedLog || []).join(',')"))
                   .value_or(web::ScriptResult{})
                   .value.toString(),
         !log.isEmpty()),
        10000);
    QCOMPARE(log, expected);
    const auto autoplay =
        testsupport::awaitTask(view.handle()->evaluate("document.querySelector('video').autoplay"));
    QCOMPARE(autoplay->value.toBool(), !withScripts);
  }

  void twoLoadsMakeTwoNonces() {
    const auto a = testsupport::awaitTask(StudioScripts::load());
    const auto b = testsupport::awaitTask(StudioScripts::load());
    QVERIFY(a && b);
    QVERIFY(a->hostKeys != b->hostKeys);
    QVERIFY(!a->hostKeys.contains(StudioScripts::noncePlaceholder));
  }

  // ---- the whole studio ----

  void aFileTheEngineDownloadsIsFetchedAgainWithThePageCookies() {
    auto surface = openStudio(gemini("/share/studio"));
    StudioController *c = surface->controller();
    QTRY_VERIFY2_WITH_TIMEOUT(c->ready() && !c->splashVisible(), stateOf(c).constData(), 15000);
    _server.clearRequests();
    // A plain link with a download name: the engine starts the download, the studio cancels it
    // and fetches the file itself, signed in as the page is.
    c->mainView()->evaluate(
        "(function () { document.cookie = 'studio-session=s3cret; path=/';"
        "var a = document.createElement('a'); a.href = '/pic.png'; a.download = 'picture one.png';"
        "document.body.appendChild(a); a.click(); return true; })()");
    const QString saved = testsupport::homeDir() + "/Downloads/picture one.png";
    const auto contents = [&saved] {
      QFile file(saved);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(contents(), pngBytes(), 15000);
    // The file takes its name on a worker; the session's list learns of it just after.
    QTRY_VERIFY(c->downloads()->sessionImages().contains(saved));
    const auto &requests = _server.requests();
    const auto last = std::find_if(requests.rbegin(), requests.rend(),
                                   [](const auto &r) { return r.path == "/pic.png"; });
    QVERIFY(last != requests.rend());
    QVERIFY2(last->header("cookie").contains("studio-session=s3cret"), last->header("cookie"));
  }

  void theStudioUncoversOnReadyAndRecoversFromARendererLoss() {
    auto surface = openStudio(gemini("/share/studio"));
    StudioController *c = surface->controller();
    QVERIFY(c->splashVisible());
    QVERIFY(surface->shell()->splashView());
    QTRY_VERIFY_WITH_TIMEOUT(c->ready(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!c->splashVisible(), 15000);
    QVERIFY(!surface->shell()->splashView());
    QVERIFY(c->mainOnGemini());
    QCOMPARE(c->stuckCount(), 0);

    // A file the app saves (a data URL message) lands in the Downloads folder.
    const QString downloads = testsupport::homeDir() + "/Downloads";
    c->mainView()->evaluate("save()");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(downloads + "/made by app.png"), 10000);
    QVERIFY(!QImage(downloads + "/made by app.png").isNull());
    QCOMPARE(c->downloads()->sessionImages(), QStringList{downloads + "/made by app.png"});

    // The page's own side bar closes the panel.
    QVERIFY(c->openPanel(other("/anything")));
    c->mainView()->evaluate("document.getElementById('new-chat').click()");
    QTRY_VERIFY(!c->panelVisible());

    // Zooming the page changes its pixel ratio and the shell's scale follows.
    surface->shell()->mainWebView()->browserView()->setZoomFactor(1.5);
    QTRY_VERIFY(qAbs(c->pageScale() - 1.5) < 0.02);

    // Images on screen, with the collection blocking the studio meanwhile.
    std::optional<QVariantList> images;
    c->collectPageImages().then([&images](QVariantList l) { images = l; });
    QTRY_VERIFY(surface->shell()->layer("collecting"));
    QTRY_VERIFY_WITH_TIMEOUT(images.has_value(), 10000);
    QVERIFY(!surface->shell()->layer("collecting"));
    // Three pictures: one from the web, one small and one long address that came in parts.
    QCOMPARE(images->size(), 3);

    // The page's source goes to the diagnostics folder.
    QVERIFY(testsupport::awaitTask(c->postToPage("vexal-dump-source")));
    QTRY_VERIFY(QFile::exists(_diag + "/app-source.html"));
    QFile source(_diag + "/app-source.html");
    QVERIFY(source.open(QIODevice::ReadOnly));
    QVERIFY(source.readAll().contains("fixture-source-marker"));

    // A renderer killed on purpose: the splash is back at once and the page reloads behind it.
    const int generation = c->splashGeneration();
    QVERIFY(c->mainView()->terminateRenderer());
    QTRY_VERIFY(c->splashGeneration() > generation);
    QVERIFY(c->splashVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!c->splashVisible(), 15000);
    QVERIFY(c->mainOnGemini());
  }

  // The renderer dies while the studio page is still loading (a script of the page is still on
  // its way): the splash stays, and the page loads again behind it and uncovers.
  void aRendererKilledWhileThePageLoads() {
    QByteArray page = fixture("studio.html");
    // The query keeps the second request apart from the first, which never ends.
    page.replace("<body>",
                 "<body><script>document.write('<script src=\"/stalled.js?' +"
                 " Math.random() + '\"><' + '/script>');</script>");
    _server.on("GET", "/share/slow", html(page));
    _server.on("GET", "/stalled.js", ScriptedReply::stall("", "text/javascript"));
    const auto asked = [this] {
      return int(std::count_if(_server.requests().cbegin(), _server.requests().cend(),
                               [](const auto &r) { return r.path == u"/stalled.js"; }));
    };
    _server.clearRequests();
    auto surface = openStudio(gemini("/share/slow"));
    StudioController *c = surface->controller();
    QTRY_COMPARE_WITH_TIMEOUT(asked(), 1, 15000);
    QVERIFY(c->splashVisible());
    const int generation = c->splashGeneration();
    _server.on("GET", "/stalled.js", {ScriptedReply::Kind::Answer, 200, "", "text/javascript"});
    QVERIFY(c->mainView()->terminateRenderer());
    QTRY_VERIFY(c->splashGeneration() > generation);
    QVERIFY(c->splashVisible());
    QTRY_VERIFY2_WITH_TIMEOUT(!c->splashVisible(), stateOf(c).constData(), 20000);
    QVERIFY(c->mainOnGemini());
    QCOMPARE(asked(), 2);
  }

  void aHungPageIsEndedAndReloaded() {
    const auto restoreTimings =
        qScopeGuard([] { web::WebViewHandle::setUnresponsiveAfter(std::chrono::seconds(10)); });
    // Probes come often from the start, but their short time limit only applies once the page is
    // up: a first load on a busy machine may well keep the renderer from answering for a while.
    auto surface = openStudio(gemini("/share/studio"));
    StudioController *c = surface->controller();
    const auto saved = c->timings();
    c->timings().probeInterval = std::chrono::milliseconds(150);
    QTRY_VERIFY2_WITH_TIMEOUT(c->ready() && !c->splashVisible(), stateOf(c).constData(), 15000);
    c->timings().probeTimeout = std::chrono::milliseconds(1000);
    web::WebViewHandle::setUnresponsiveAfter(std::chrono::milliseconds(1000));
    const int generation = c->splashGeneration();
    c->mainView()->evaluate("setTimeout(function () { for (;;) {} }, 0), true");
    // Three timed-out probes in a row: the controller ends the renderer and reloads behind the
    // splash.
    QTRY_VERIFY_WITH_TIMEOUT(c->splashGeneration() > generation, 10000);
    c->timings().probeTimeout = saved.probeTimeout;
    web::WebViewHandle::setUnresponsiveAfter(std::chrono::seconds(10));
    QTRY_VERIFY_WITH_TIMEOUT(!c->splashVisible() && c->mainOnGemini(), 15000);
    QVERIFY(testsupport::awaitTask(c->mainView()->evaluate("1")).value_or(web::ScriptResult{}).ok);
  }

  // A page keeps running while the next one loads, and the view's address already names the next
  // one; only the document that arrives may talk to the host.
  void aPageOnItsWayOutCannotOfferDownloads() {
    web::BrowserView::Options o;
    o.settings.multipleWindows = true;
    o.makePage = [](const web::BrowserSettings &settings, QObject *parent) {
      return new StudioPage(StudioPage::Sender::main, settings, parent);
    };
    web::BrowserView view(o);
    view.resize(800, 600);
    view.show();
    auto *page = qobject_cast<StudioPage *>(view.page());
    QVERIFY(page);
    QSignalSpy offered(page->messages(), &StudioMessages::downloadOffered);
    web::WebViewHandle *h = view.handle();
    h->loadUrl(QUrl(gemini("/share/leaving?first")));
    QTRY_VERIFY_WITH_TIMEOUT(offered.size() >= 3, 15000);
    QCOMPARE(offered.last().at(1).toString(), QStringLiteral("first.png"));

    const auto sent = [h] {
      const auto r = testsupport::awaitTask(h->evaluate("window.sent"));
      return r && r->ok ? r->value.toInt() : -1;
    };
    QSignalSpy started(h, &web::WebViewHandle::loadStarted);
    h->loadUrl(QUrl(gemini("/share/never")));  // the server never answers
    QVERIFY(started.wait(10000));
    // Offers already on their way when the load began are let through; what the page sends from
    // then on is not.
    int before = sent();
    QTRY_VERIFY(sent() >= before + 3);
    offered.clear();
    before = sent();
    QTRY_VERIFY(sent() >= before + 10);
    QCOMPARE(offered.size(), 0);

    // The next document that arrives talks again.
    h->loadUrl(QUrl(gemini("/share/leaving?second")));
    QTRY_VERIFY_WITH_TIMEOUT(!offered.isEmpty(), 15000);
    QCOMPARE(offered.last().at(1).toString(), QStringLiteral("second.png"));
  }

  // A page busy for a probe's time or two (converting the user's pictures, say) keeps its work; a
  // renderer that fails three probes in a row is ended and the page reloads.
  void aBusyPageIsEndedOnlyAfterThreeFailedProbes() {
    const auto restoreTimings =
        qScopeGuard([] { web::WebViewHandle::setUnresponsiveAfter(std::chrono::seconds(10)); });
    _server.on("GET", "/busy-state", ScriptedReply::text(200, "busy"));
    auto surface = openStudio(gemini("/share/studio"));
    StudioController *c = surface->controller();
    const auto saved = c->timings();
    c->timings().probeInterval = std::chrono::milliseconds(1000);
    QTRY_VERIFY2_WITH_TIMEOUT(c->ready() && !c->splashVisible(), stateOf(c).constData(), 15000);
    // A time-out as long as the engine's own patience: one failed probe is not a hung renderer.
    c->timings().probeTimeout = std::chrono::milliseconds(300);
    web::WebViewHandle::setUnresponsiveAfter(std::chrono::milliseconds(300));
    const int generation = c->splashGeneration();
    const QString busy = QStringLiteral(
        "window.keep = 'me', setTimeout(function () { for (;;) {"
        " var r = new XMLHttpRequest(); r.open('GET', '/busy-state', false); r.send();"
        " if (r.responseText === 'free') return;"
        " var until = Date.now() + 20; while (Date.now() < until) {} } }, 0), true");
    QVERIFY(testsupport::awaitTask(c->mainView()->evaluate(busy)).value_or(web::ScriptResult{}).ok);
    QTRY_COMPARE_WITH_TIMEOUT(c->probeFailures(), 2, 15000);
    _server.on("GET", "/busy-state", ScriptedReply::text(200, "free"));
    QTRY_COMPARE_WITH_TIMEOUT(c->probeFailures(), 0, 15000);
    QCOMPARE(c->splashGeneration(), generation);
    const auto kept = testsupport::awaitTask(c->mainView()->evaluate("window.keep"));
    QCOMPARE(kept.value_or(web::ScriptResult{}).value.toString(), QStringLiteral("me"));

    // Busy for good: the third failure in a row ends the renderer, and the page comes back.
    _server.on("GET", "/busy-state", ScriptedReply::text(200, "busy"));
    QVERIFY(testsupport::awaitTask(c->mainView()->evaluate(busy)).value_or(web::ScriptResult{}).ok);
    QTRY_VERIFY_WITH_TIMEOUT(c->splashGeneration() > generation, 15000);
    _server.on("GET", "/busy-state", ScriptedReply::text(200, "free"));
    c->timings().probeTimeout = saved.probeTimeout;
    QTRY_VERIFY_WITH_TIMEOUT(!c->splashVisible() && c->mainOnGemini(), 15000);
  }

  void aSignedOutPageGoesToGoogleSignIn() {
    _server.clearRequests();
    auto surface = openStudio(gemini("/share/signed-out"));
    StudioController *c = surface->controller();
    QTRY_VERIFY2_WITH_TIMEOUT(c->signInRedirected(), stateOf(c).constData(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(c->currentMainUrl().value_or("").startsWith(
                                 "http://accounts.localhost:" + _port + "/ServiceLogin"),
                             10000);
    // Google's page is shown as soon as it has loaded.
    QTRY_VERIFY(!c->splashVisible());
    const auto &requests = _server.requests();
    QVERIFY(std::any_of(requests.begin(), requests.end(), [](const auto &r) {
      return r.path == "/ServiceLogin" && r.query.startsWith("continue=http");
    }));
  }

  void messagesFromFramesOrForeignOriginsDoNothing() {
    auto surface = openStudio(gemini("/share/studio?frame"));
    StudioController *c = surface->controller();
    QTRY_VERIFY_WITH_TIMEOUT(c->ready() && c->mainView(), 10000);
    QVERIFY(c->openPanel(other("/anything")));
    // The top frame's control message arrives after all the frame's attempts at "esc".
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(c->pageScale() - 2.0) < 0.01, 15000);
    QVERIFY(c->panelVisible());

    // A page of another origin in the main view is not heard at all, not even its keys.
    c->mainView()->loadUrl(QUrl(other("/foreign.html")));
    QTRY_COMPARE_WITH_TIMEOUT(c->mainView()->title(), QStringLiteral("sent"), 10000);
    QVERIFY(c->panelVisible());
  }
};

VEXAL_TEST_MAIN(StudioPageTest)
#include "tst_studio_page.moc"
