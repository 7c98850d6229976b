// The browser view facility against a real engine and real pages served on loopback.

#include "platform/web/browser_page.h"
#include "platform/web/browser_profile.h"
#include "platform/web/browser_view.h"
#include "platform/web/engine_download.h"
#include "platform/web/web_view_handle.h"
#include "platform/web/window_registry.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>

#include <memory>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;
using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;
using web::BrowserView;
using web::WebViewHandle;

namespace {

// Builds a scripted 200 answer typed as UTF-8 HTML; initTestCase uses it for every fixture page
// and for /blocked.png.
ScriptedReply html(const QByteArray &body) {
  return {ScriptedReply::Kind::Answer, 200, body, "text/html; charset=utf-8"};
}

// Drives the task to its end through testsupport::awaitTask; when no value comes back it only logs
// a warning and returns a default-constructed T, so the caller's own assertion reports the failure
// instead of the code reading an empty optional.
template <typename T>
T await(QCoro::Task<T> task) {
  auto out = testsupport::awaitTask(std::move(task));
  if (!out) qWarning("task did not finish");
  return out.value_or(T{});
}

// Lets scripts open windows on their own, allows several windows and reports download starts as
// events; the window and download tests depend on these settings, and load() uses them unless
// given other options.
BrowserView::Options studioLike() {
  BrowserView::Options o;
  o.settings.javaScriptCanOpenWindowsAutomatically = true;
  o.settings.multipleWindows = true;
  o.settings.downloadStartEvents = true;
  return o;
}

}  // namespace

// Every test talks to one loopback HTTP server started in initTestCase and builds its own view in
// _view; cleanup() destroys that view after each test function or data row, so no page, handler or
// window of one test reaches the next.
class BrowserViewTest : public QObject {
  Q_OBJECT

 private:
  RecordingHttpServer _server;
  QString _port;
  std::unique_ptr<BrowserView> _view;

  QString at(const QString &host, const QString &path) const {
    return QStringLiteral("http://%1:%2%3").arg(host, _port, path);
  }
  // Replaces any earlier view, shows it at 800x600 and waits up to 20 s for the load to stop; a
  // timeout only warns, so the caller's later checks report it.
  BrowserView *load(const QString &url, BrowserView::Options options = studioLike()) {
    _view = std::make_unique<BrowserView>(options);
    _view->resize(800, 600);
    _view->show();
    // The spy is connected before loadUrl so that a load which stops at once is still counted.
    QSignalSpy stopped(_view->handle(), &WebViewHandle::loadStopped);
    _view->handle()->loadUrl(QUrl(url));
    if (!stopped.wait(20000)) qWarning() << "page did not load" << url;
    return _view.get();
  }

 private slots:
  // The storage folder is chosen before anything uses the shared profile, which
  // theProfileFolderIsTakenOnce relies on. Besides the fixture pages, the routes cover a download
  // that ends whole, one larger than a cap, one that stalls, one cut short, and a request that
  // never answers.
  void initTestCase() {
    QVERIFY(web::BrowserProfile::setStoragePath(testsupport::homeDir() + "/profile"));
    _port = _server.start().section(u':', -1);
    const QDir fixtures(testsupport::sourceDir() + "/tests/fixtures/web");
    // Each *.html file in the fixtures folder is served at "/" plus its file name.
    for (const QString &name : fixtures.entryList({"*.html"}, QDir::Files)) {
      QFile file(fixtures.filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      _server.on("GET", "/" + name, html(file.readAll()));
    }
    _server.on("GET", "/file.bin",
               {ScriptedReply::Kind::Answer, 200, "BYTES", "application/octet-stream"});
    // The route only has to exist so that a request reaching the server would show in its record;
    // requestInterceptionSeesEveryRequest checks that none arrives.
    _server.on("GET", "/blocked.png", html("no"));
    // A load of /never stays in progress until it is stopped, which the stopped-load row of
    // aDocumentKeepsTalkingUntilAnotherReplacesIt needs.
    _server.on("GET", "/never", ScriptedReply::hang());
    _server.on("GET", "/big.bin",
               {ScriptedReply::Kind::Answer, 200, QByteArray(256 * 1024, 'x'),
                "application/octet-stream"});
    _server.on("GET", "/stalls.bin",
               ScriptedReply::stall(QByteArray(4096, 'x'), "application/octet-stream"));
    _server.on("GET", "/cut.bin",
               ScriptedReply::cutShort(QByteArray(4096, 'x'), "application/octet-stream"));
  }

  void cleanup() { _view.reset(); }

  // The profile's folder is taken once, before the profile is made; a later wish for another
  // folder is refused rather than silently splitting cookies between two places.
  void theProfileFolderIsTakenOnce() {
    // This is the folder initTestCase chose. A different folder is refused both before and after
    // the first page exists, while naming the chosen folder again is accepted.
    const QString chosen = QDir::cleanPath(testsupport::homeDir() + "/profile");
    QVERIFY(!web::BrowserProfile::setStoragePath(testsupport::homeDir() + "/another"));
    QVERIFY(web::BrowserProfile::setStoragePath(chosen));
    // Loading a page makes the shared profile exist; its persistent storage must then sit in the
    // chosen folder.
    load(at("127.0.0.1", "/plain.html"));
    QCOMPARE(QDir::cleanPath(web::BrowserProfile::shared().profile()->persistentStoragePath()),
             chosen);
    QVERIFY(!web::BrowserProfile::setStoragePath(testsupport::homeDir() + "/another"));
    QCOMPARE(QDir::cleanPath(web::BrowserProfile::storagePath()), chosen);
  }

  // The folder taken is compared as a folder, not as the text of its path.
  void theSameFolderWrittenAnotherWayIsAccepted_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    const QString home = testsupport::homeDir();
    // Rows that should be accepted point at the profile folder through a trailing slash, dot
    // segments or a symbolic link; the refused rows point at another folder, directly or through a
    // link.
    QTest::newRow("trailing slash") << home + "/profile/" << true;
    QTest::newRow("dot and dot-dot") << home + "/./another/../profile" << true;
    QTest::newRow("through a link") << home + "/profile-link" << true;
    QTest::newRow("another folder") << home + "/another" << false;
    QTest::newRow("a link to another folder") << home + "/another-link" << false;
  }
  void theSameFolderWrittenAnotherWayIsAccepted() {
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    const QString home = testsupport::homeDir();
    // The shared profile is created first, so the comparison is made once the folder is already in
    // use.
    web::BrowserProfile::shared();
    // The "another" folder must exist so that its link resolves to a real folder.
    QVERIFY(QDir().mkpath(home + "/another"));
    for (const QString &name : {QStringLiteral("profile"), QStringLiteral("another")}) {
      const QString link = home + "/" + name + "-link";
      // Each link is made only once; later rows find it already present as a symbolic link.
      QVERIFY(QFileInfo(link).isSymLink() || QFile::link(home + "/" + name, link));
    }
    // ignoreMessage both silences and requires the warning, so a refused row also fails if no "was
    // refused" warning is logged.
    if (!accepted) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was refused$"));
    QCOMPARE(web::BrowserProfile::setStoragePath(path), accepted);
    // The stored path stays the original folder in every row, whether or not the new path was
    // accepted.
    QCOMPARE(QDir::cleanPath(web::BrowserProfile::storagePath()),
             QDir::cleanPath(home + "/profile"));
  }

  // A handler runs for the main frame of an origin its user accepts, and for nothing else.
  // Each document of the main frame has its own channel token. The document keeps it through its
  // own moves (fragment, history state) and gets it back when a load ends without a new document.
  void aDocumentKeepsTalkingUntilAnotherReplacesIt_data() {
    QTest::addColumn<QString>("move");
    QTest::newRow("fragment") << "location.hash = 'x'";
    QTest::newRow("history state") << "history.pushState({}, '', '/moved.html')";
    QTest::newRow("stopped load") << "stop";
  }
  void aDocumentKeepsTalkingUntilAnotherReplacesIt() {
    QFETCH(QString, move);
    load(at("127.0.0.1", "/plain.html"));
    WebViewHandle *h = _view->handle();
    // Counts only the calls the handler accepted; a refused call never reaches it.
    int calls = 0;
    // "*" accepts any origin, so only the state of the document decides whether a call is heard.
    h->addHandler("probe", {"*"}, [&calls](const QVariantList &) {
      ++calls;
      return QVariant(true);
    });
    // Each call's answer is kept in the page: true from the handler, null when refused.
    const QString call = QStringLiteral(
        "window.vexalHost.callHandler('probe').then(function (r) {"
        " window.answers = (window.answers || []).concat([r]); }), true");
    // Reads the page's array through evaluate; QTRY_COMPARE calls it again until the promise chain
    // has added its answer.
    const auto answers = [h] {
      const web::ScriptResult r = await(h->evaluate("JSON.stringify(window.answers || [])"));
      return r.value.toString();
    };
    // An ok result only shows that the script ran; the answer is added later by the page's
    // promise.
    QVERIFY(await(h->evaluate(call)).ok);
    QTRY_COMPARE(answers(), QStringLiteral("[true]"));
    if (move == u"stop") {
      QSignalSpy started(h, &WebViewHandle::loadStarted);
      QSignalSpy stopped(h, &WebViewHandle::loadStopped);
      // /never does not answer, so the old document stays on screen while the new load is still on
      // its way.
      h->loadUrl(QUrl(at("127.0.0.1", "/never")));
      // While the load is on its way, the document that is leaving is not heard.
      QVERIFY(started.wait(10000));
      QVERIFY(await(h->evaluate(call)).ok);
      QTRY_COMPARE(answers(), QStringLiteral("[true,null]"));
      // Stopping ends the load without a new document, so the old document gets its channel back
      // and the third call is answered true.
      h->stop();
      QVERIFY(stopped.wait(10000));
      QVERIFY(await(h->evaluate(call)).ok);
      QTRY_COMPARE(answers(), QStringLiteral("[true,null,true]"));
    } else {
      QVERIFY(await(h->evaluate(move + ", true")).ok);
      QVERIFY(await(h->evaluate(call)).ok);
      QTRY_COMPARE(answers(), QStringLiteral("[true,true]"));
    }
    // Two accepted calls in each branch; the null answer in the stopped-load row never reached the
    // handler.
    QCOMPARE(calls, 2);
  }

  void handlersTakeOnlyTheMainFrameOfAcceptedOrigins_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<QStringList>("expectedCalls");
    // Each expected entry is one call with its arguments joined by "|", a map being written as its
    // keys in braces; for example, "top|7|{a}" is the three arguments "top", 7 and a map with key
    // a.
    QTest::newRow("accepted origin")
        << "127.0.0.1"
        << "/talk.html" << QStringList{"http://127.0.0.1:" + _port} << QStringList{"top|7|{a}"};
    QTest::newRow("any origin") << "localhost"
                                << "/talk.html" << QStringList{"*"} << QStringList{"top|7|{a}"};
    QTest::newRow("foreign origin")
        << "localhost"
        << "/talk.html" << QStringList{"http://127.0.0.1:" + _port} << QStringList{};
    // The host matches but port 1 does not, so the origin is refused.
    QTest::newRow("same host, other port")
        << "127.0.0.1"
        << "/talk.html" << QStringList{"http://127.0.0.1:1"} << QStringList{};
    QTest::newRow("iframe of another origin")
        << "127.0.0.1"
        << "/framed.html" << QStringList{"*"} << QStringList{"control"};
  }
  void handlersTakeOnlyTheMainFrameOfAcceptedOrigins() {
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(QStringList, accepted);
    QFETCH(QStringList, expectedCalls);

    // The view is built by hand rather than through load() so that the handler exists before the
    // page loads and its scripts can call at once.
    _view = std::make_unique<BrowserView>(studioLike());
    _view->show();
    QStringList calls;
    _view->handle()->addHandler("probe", accepted, [&calls](const QVariantList &args) {
      QStringList parts;
      for (const QVariant &a : args)
        parts << (a.typeId() == QMetaType::QVariantMap
                      ? QStringLiteral("{%1}").arg(a.toMap().keys().join(','))
                      : a.toString());
      calls << parts.join('|');
      return QVariant(QStringLiteral("ok"));
    });
    QSignalSpy stopped(_view->handle(), &WebViewHandle::loadStopped);
    _view->handle()->loadUrl(QUrl(at(host, path)));
    QVERIFY(stopped.wait(20000));
    // framed.html is judged by its calls alone, without the title check the talk.html rows use.
    if (path == "/framed.html") {
      // The top frame's control call comes after the frame's attempts: only it may arrive.
      QTRY_VERIFY(calls.contains("control"));
      QCOMPARE(calls, expectedCalls);
      return;
    }
    // The page writes the answer it got into its title.
    if (expectedCalls.isEmpty()) {
      // A refused call is answered with null.
      QTRY_COMPARE(_view->title(), QStringLiteral("answered:null"));
    } else {
      QTRY_COMPARE(_view->title(), QStringLiteral("answered:ok"));
    }
    QCOMPARE(calls, expectedCalls);
  }

  void evaluationGivesValuesAndErrors_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("errorPart");
    // An empty errorPart is contained in any string, so the rows that expect success pass the
    // error check whatever the error text holds.
    QTest::newRow("number") << "6*7" << true << QVariant(42) << "";
    QTest::newRow("object") << "({a: 'b'})" << true << QVariant(QVariantMap{{"a", "b"}}) << "";
    QTest::newRow("throws") << "(function(){ throw new Error('boom'); })()" << false << QVariant()
                            << "boom";
    QTest::newRow("syntax") << "1 +" << false << QVariant() << "did not run";
    QTest::newRow("one statement") << "6*7;" << true << QVariant(42) << "";
  }
  void evaluationGivesValuesAndErrors() {
    QFETCH(QString, expression);
    QFETCH(bool, ok);
    QFETCH(QVariant, value);
    QFETCH(QString, errorPart);
    if (!_view) load(at("127.0.0.1", "/plain.html"));
    // Each expression gets a 5 s limit.
    const web::ScriptResult r = await(_view->handle()->evaluate(expression, 5s));
    QCOMPARE(r.ok, ok);
    // Values are first compared as text, so a 42 of another numeric type still matches; a map's
    // text is empty, which is why maps also get the map comparison.
    if (ok) QCOMPARE(r.value.toString(), value.toString());
    if (ok && value.typeId() == QMetaType::QVariantMap) QCOMPARE(r.value.toMap(), value.toMap());
    QVERIFY2(r.error.contains(errorPart), qPrintable(r.error));
  }

  void loadEventsCarryUrlsTitlesAndFailures() {
    // The view is never shown; the spies are connected before the first load so they see all of
    // its signals.
    _view = std::make_unique<BrowserView>(studioLike());
    WebViewHandle *h = _view->handle();
    QSignalSpy started(h, &WebViewHandle::loadStarted);
    QSignalSpy stopped(h, &WebViewHandle::loadStopped);
    QSignalSpy failed(h, &WebViewHandle::loadFailed);
    QSignalSpy titles(h, &WebViewHandle::titleChanged);
    QSignalSpy history(h, &WebViewHandle::historyChanged);
    const QUrl good(at("127.0.0.1", "/plain.html"));
    h->loadUrl(good);
    QTRY_COMPARE(stopped.size(), 1);
    QCOMPARE(started.first().first().toUrl(), good);
    QCOMPARE(stopped.first().first().toUrl(), good);
    QTRY_VERIFY(!titles.isEmpty());
    QCOMPARE(titles.last().first().toString(), QStringLiteral("plain"));
    QCOMPARE(history.last().first().toUrl(), good);
    QVERIFY(failed.isEmpty());

    // The load to this loopback port must fail with its own URL and still end in a second
    // loadStopped.
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::freeLoopbackPort()));
    h->loadUrl(refused);
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toUrl(), refused);
    QTRY_COMPARE(stopped.size(), 2);
    // For an empty URL, loadUrl returns an optional that holds a value.
    QVERIFY(h->loadUrl(QUrl()).has_value());
  }

  void newWindowsAreAdoptedUnderAnIdAndAttachLater_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("expectedUrlPath");
    // openNamed and openBlank are page functions of opener.html; an empty expected path stands for
    // a window with no address.
    QTest::newRow("named url") << "openNamed()"
                               << "/child.html";
    QTest::newRow("no url") << "openBlank()"
                            << "";
  }
  void newWindowsAreAdoptedUnderAnIdAndAttachLater() {
    QFETCH(QString, call);
    QFETCH(QString, expectedUrlPath);
    load(at("127.0.0.1", "/opener.html"));
    QSignalSpy windows(_view->handle(), &WebViewHandle::createWindowRequested);
    QVERIFY(await(_view->handle()->evaluate(call)).ok);
    QTRY_COMPARE(windows.size(), 1);
    const auto request = windows.first().first().value<web::NewWindowRequest>();
    // The adopted window waits in WindowRegistry under a positive id until a view attaches to it.
    QVERIFY(request.windowId > 0);
    QVERIFY(web::WindowRegistry::instance().contains(request.windowId));
    if (expectedUrlPath.isEmpty()) {
      // The engine names an address-less window "about:blank"; both mean "navigated later".
      QVERIFY2(!request.url || request.url->toString().startsWith("about:blank"),
               qPrintable(request.url->toString()));
      return;
    }
    QCOMPARE(request.url->path(), expectedUrlPath);

    BrowserView::Options attach;
    // Attaching by windowId takes the window out of the registry, so an adopted window can be
    // attached only once; the popup then finishes loading child.html itself.
    attach.windowId = request.windowId;
    BrowserView popup(attach);
    QVERIFY(popup.attachedToWindow());
    QVERIFY(!web::WindowRegistry::instance().contains(request.windowId));
    QTRY_COMPARE(popup.url().path(), expectedUrlPath);
    QTRY_COMPARE(popup.title(), QStringLiteral("child"));
    // The window stays tied to its opener: it can script back.
    QVERIFY(await(popup.handle()->evaluate("window.opener !== null")).value.toBool());
  }

  void downloadsBecomeEventsAndWriteNothing() {
    // With the default page class, a download becomes only a downloadStarting event and nothing is
    // written to the Downloads folder.
    load(at("127.0.0.1", "/download.html"));
    QSignalSpy downloads(_view->handle(), &WebViewHandle::downloadStarting);
    QVERIFY(await(_view->handle()->evaluate("document.getElementById('d').click(), true")).ok);
    QTRY_COMPARE(downloads.size(), 1);
    const auto d = downloads.first().first().value<web::DownloadStart>();
    QCOMPARE(d.url.path(), QStringLiteral("/file.bin"));
    // The suggested name comes from the page's link rather than from the URL path /file.bin.
    QCOMPARE(d.suggestedFileName, QStringLiteral("report 1.bin"));
    QVERIFY(QDir(testsupport::homeDir() + "/Downloads").isEmpty());
  }

  // A page class that lets the engine carry its downloads offers each one; a taken download ends
  // whole at the path it was given, or ends with its reason and leaves no file behind.
  void engineCarriedDownloadsEndWholeOrLeaveNothing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QByteArray>("written");  // empty: nothing may remain
    QTest::addColumn<QString>("error");  // empty: the engine's own reason
    // For example, "whole" serves 5 bytes under a 1 MiB cap; "over the size cap" serves 256 KiB
    // against a 1000-byte cap; "nothing more arrives" sends 4096 bytes and then goes quiet for
    // longer than the 400 ms allowed below; "connection cut" leaves error empty, so its reason is
    // not compared.
    QTest::newRow("whole") << "/file.bin" << qint64(1 << 20) << QByteArray("BYTES") << "";
    QTest::newRow("over the size cap") << "/big.bin" << qint64(1000) << QByteArray()
                                       << "larger than 1000 bytes";
    QTest::newRow("nothing more arrives") << "/stalls.bin" << qint64(4 << 20) << QByteArray()
                                     << "no data arrived for a while";
    QTest::newRow("connection cut") << "/cut.bin" << qint64(4 << 20) << QByteArray() << "";
  }
  void engineCarriedDownloadsEndWholeOrLeaveNothing() {
    QFETCH(QString, path);
    QFETCH(qint64, maxBytes);
    QFETCH(QByteArray, written);
    QFETCH(QString, error);
    // The only change is the override, which makes the handle offer downloads; makePage lets the
    // view build this class in place of its usual page.
    struct CarryingPage : web::BrowserPage {
      using BrowserPage::BrowserPage;
      bool engineCarriesDownloads() const override { return true; }
    };
    BrowserView::Options options = studioLike();
    options.makePage = [](const web::BrowserSettings &settings, QObject *parent) {
      return new CarryingPage(settings, parent);
    };
    load(at("127.0.0.1", "/plain.html"), options);
    QDir folder(testsupport::homeDir() + "/carried");
    // The folder starts empty, so the final listing shows only what this row left behind.
    QVERIFY(folder.removeRecursively() && folder.mkpath("."));

    QString target = folder.filePath("download.part");
    bool ended = false, whole = false;
    QString reason;
    QObject::connect(_view->handle(), &WebViewHandle::downloadOffered, this,
                     [&](web::EngineDownload *d) {
                       // saveTo takes this row's size cap and a 400 ms limit on waiting for data;
                       // finished reports whether the file ended whole and, if not, the reason.
                       d->saveTo(target, maxBytes, 400ms);
                       QObject::connect(d, &web::EngineDownload::finished, this,
                                        [&](bool w, const QString &e) {
                                          ended = true;
                                          whole = w;
                                          reason = e;
                                        });
                     });
    // An anchor with a download attribute is created and clicked, which makes the engine start a
    // download of the row's path.
    const QString click = QStringLiteral(
        "(() => { const a = document.createElement('a'); a.href = '%1'; a.download = 'x';"
        " document.body.append(a); a.click(); return true; })()").arg(path);
    QVERIFY(await(_view->handle()->evaluate(click)).ok);
    QTRY_VERIFY_WITH_TIMEOUT(ended, 15000);
    // whole must be true exactly when the row expects content to be written.
    QCOMPARE(whole, !written.isEmpty());
    if (!error.isEmpty()) QCOMPARE(reason, error);
    if (written.isEmpty()) {
      // QDir::Hidden also counts hidden leftovers, and QTRY_COMPARE leaves time for a partial file
      // to be removed after finished is reported.
      QTRY_COMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList());
    } else {
      QFile file(target);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.readAll(), written);
    }
  }

  void cookieQueryFollowsDomainAndPath() {
    load(at("127.0.0.1", "/setcookie.html"));
    auto &profile = web::BrowserProfile::shared();
    auto names = [&](const QString &url) {
      QStringList out;
      for (const auto &c : await(profile.cookiesFor(QUrl(url)))) out << QString::fromUtf8(c.name());
      out.sort();
      return out;
    };
    // QTRY_COMPARE waits for the cookies to reach the store after the load.
    QTRY_COMPARE(names(at("127.0.0.1", "/deep/x")), (QStringList{"deep", "sid"}));
    QCOMPARE(names(at("127.0.0.1", "/other")), QStringList{"sid"});
    QCOMPARE(names(at("localhost", "/deep/x")), QStringList{});
  }

  void userAgentNamesNoEmbeddedEngine() {
    // The server's record is cleared first, so first() is the request for the page itself.
    _server.clearRequests();
    load(at("127.0.0.1", "/plain.html"));
    QVERIFY(!_server.requests().isEmpty());
    const QByteArray ua = _server.requests().first().header("user-agent");
    QVERIFY2(ua.contains("Chrome/") && !ua.contains("QtWebEngine"), ua.constData());
    // plainUserAgent drops the "QtWebEngine/<version> " token and keeps everything else, as this
    // pair shows.
    QCOMPARE(web::BrowserProfile::plainUserAgent(
                 "Mozilla/5.0 (X11) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2 "
                 "Chrome/102.0.5005.177 Safari/537.36"),
             QStringLiteral("Mozilla/5.0 (X11) AppleWebKit/537.36 (KHTML, like Gecko) "
                            "Chrome/102.0.5005.177 Safari/537.36"));
    QVERIFY(web::BrowserProfile::engineVersion().value_or("").contains("Chromium"));
  }

  void requestInterceptionSeesEveryRequest() {
    _view = std::make_unique<BrowserView>(studioLike());
    QStringList seen;
    // The interceptor is set before any load, so it sees every request made for the page,
    // including the one it blocks.
    _view->browserPage()->setRequestInterceptor([&seen](QWebEngineUrlRequestInfo &info) {
      seen << info.requestUrl().path();
      if (info.requestUrl().path() == "/blocked.png") info.block(true);
    });
    _server.clearRequests();
    QSignalSpy stopped(_view->handle(), &WebViewHandle::loadStopped);
    _view->handle()->loadUrl(QUrl(at("127.0.0.1", "/img.html")));
    QVERIFY(stopped.wait(20000));
    // The checks on /plain.html show that the page's other requests are both seen by the
    // interceptor and served.
    QTRY_VERIFY(seen.contains("/plain.html"));
    QVERIFY(seen.contains("/blocked.png"));
    QTRY_VERIFY(std::any_of(_server.requests().begin(), _server.requests().end(),
                            [](const auto &r) { return r.path == "/plain.html"; }));
    // The blocked image never reaches the server.
    for (const auto &r : _server.requests()) QVERIFY(r.path != "/blocked.png");
  }

  void scriptDialogsReportOpeningAndClosing() {
    load(at("127.0.0.1", "/dialog.html"));
    WebViewHandle *h = _view->handle();
    QSignalSpy opening(h, &WebViewHandle::scriptDialogOpening);
    QSignalSpy closed(h, &WebViewHandle::scriptDialogClosed);
    bool openWhileShown = false;
    // The engine's dialog runs its own loop; close it from inside.
    QTimer closer;
    closer.setInterval(50);
    connect(&closer, &QTimer::timeout, this, [&] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        openWhileShown = h->scriptDialogOpen();
        box->accept();
      }
    });
    closer.start();
    // setTimeout lets evaluate return before the dialog's loop starts; its result is not awaited.
    h->evaluate("setTimeout(ask, 0), true");
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(opening.size(), 1);
    // The second argument of scriptDialogOpening is the dialog's message text.
    QCOMPARE(opening.first().at(1).toString(), QStringLiteral("hello there"));
    QVERIFY(openWhileShown);
    QVERIFY(!h->scriptDialogOpen());
    // The page goes on running after the dialog closes and sets this title.
    QTRY_COMPARE(_view->title(), QStringLiteral("after-alert"));
  }

  void aHungRendererIsReportedAndCanBeEnded() {
    load(at("127.0.0.1", "/busy.html"));
    WebViewHandle *h = _view->handle();
    QSignalSpy unresponsive(h, &WebViewHandle::rendererUnresponsive);
    QSignalSpy gone(h, &WebViewHandle::rendererGone);
    // With the limit at 500 ms, each probe's 600 ms wait is long enough for a busy page to time
    // out and be reported unresponsive.
    WebViewHandle::setUnresponsiveAfter(500ms);
    QVERIFY(await(h->evaluate("spin(), true")).ok);
    // The loop starts on the page's next turn of its event loop; a script sent at once may still
    // run before it, so the probe is repeated until one finds the page busy.
    web::ScriptResult r = await(h->evaluate("1", 600ms));
    // At most 20 probes are sent; the loop stops at the first one that fails.
    for (int probe = 1; probe < 20 && r.ok; ++probe) r = await(h->evaluate("1", 600ms));
    // The limit goes back to 10 s before any check, so a failing check does not leave the short
    // limit in place for later tests.
    WebViewHandle::setUnresponsiveAfter(10s);
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains("timed out"));
    // Only one unresponsive report comes from all the probes together.
    QCOMPARE(unresponsive.size(), 1);
    QVERIFY(h->terminateRenderer());
    QTRY_COMPARE(gone.size(), 1);
    // A short time-out on a healthy page is not a hung renderer.
    h->loadUrl(QUrl(at("127.0.0.1", "/plain.html")));
    QTRY_COMPARE(_view->title(), QStringLiteral("plain"));
    // With the 10 s limit back, a 600 ms probe on a healthy page succeeds and raises no new
    // report.
    QVERIFY(await(h->evaluate("1", 600ms)).ok);
    QCOMPARE(unresponsive.size(), 1);
  }

  void aKilledRendererIsReported() {
    load(at("127.0.0.1", "/plain.html"));
    QSignalSpy gone(_view->handle(), &WebViewHandle::rendererGone);
    _view->handle()->loadUrl(QUrl("chrome://kill"));
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 10000);
  }

  void onlyAHiddenPageCanBePaused() {
    load(at("127.0.0.1", "/plain.html"));
    WebViewHandle *h = _view->handle();
    // Pausing is refused while the view is shown; it is allowed only once the page is no longer
    // visible.
    QVERIFY(!h->pause());
    _view->hide();
    QTRY_VERIFY(!_view->page()->isVisible());
    QVERIFY(h->pause());
    QVERIFY(h->isPaused());
    QVERIFY(h->resume());
    QVERIFY(!h->isPaused());
  }
};

VEXAL_TEST_MAIN(BrowserViewTest)
#include "tst_browser_view.moc"
