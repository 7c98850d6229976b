// The side panel's view and toolbar against a real engine: what the toolbar shows as the panel's
// page moves, a title too long for the bar, the panel's presses and keys, and the downloads its
// sites start.

#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "studio/app/studio_controller.h"
#include "studio/surface/studio_shell.h"
#include "studio/web/browser_panel.h"
#include "studio/web/panel_toolbar.h"
#include "studio/web/toolbar_button.h"
#include "studio/downloads/download_saver.h"
#include "support/log_recorder.h"
#include "support/page_click.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

class BrowserPanelTest : public QObject {
  Q_OBJECT

  RecordingHttpServer _server;
  QString _origin;
  std::unique_ptr<QWidget> _window;
  StudioController *_c = nullptr;
  BrowserPanel *_panel = nullptr;

  qint64 _now = 0;  // the controller's clock in the download tests

  void openPanel(const QString &path, int width = 900, StudioTimings timings = {}) {
    _window = std::make_unique<QWidget>();
    _window->resize(width, 700);
    timings.clock = [this] { return _now; };
    _c = new StudioController(std::optional<QString>("https://gemini.test/x"), {}, _window.get(),
                              timings);
    QVERIFY(_c->openPanel(path.startsWith("http") ? path : _origin + path));
    _panel = new BrowserPanel({}, _window.get());
    StudioShell::wire(_c, _panel);
    _panel->setGeometry(_window->rect());
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  int requestsFor(const QString &path) const {
    const auto &all = _server.requests();
    return int(
        std::count_if(all.begin(), all.end(), [&](const auto &r) { return r.path == path; }));
  }
  QString panelUrl() const { return _c->panelView() ? _c->panelView()->url().path() : QString(); }
  static QDir downloads() { return QDir(testsupport::homeDir() + "/Downloads"); }
  static QStringList downloaded(const QString &prefix) {
    return downloads().entryList({prefix + "*"}, QDir::Files | QDir::Hidden);
  }
  const testsupport::RecordedRequest *lastRequestFor(const QString &path) const {
    const auto &all = _server.requests();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->path == path) return &*it;
    return nullptr;
  }

 private slots:
  void initTestCase() {
    _origin = _server.start();
    _server.on("GET", "/a.html", ScriptedReply::html("<!doctype html><title>Page A</title><p>a"));
    _server.on("GET", "/b.html", ScriptedReply::html("<!doctype html><title>Page B</title><p>b"));
    // The download tests: a site that sets a lax and a strict cookie, a page of another site that
    // links to that site's file, and a page whose links download at once.
    const QString port = _origin.section(u':', -1);
    _server.on("GET", "/cookies.html",
               ScriptedReply::html("<!doctype html><title>Cookies</title>")
                   .withHeader("Set-Cookie", "lax=1; SameSite=Lax; Path=/")
                   .withHeader("Set-Cookie", "strict=1; SameSite=Strict; Path=/"));
    _server.on("GET", "/links.html",
               ScriptedReply::html("<!doctype html><title>Links</title><a id=f href='http://"
                                   "localhost:" + port.toUtf8() +
                                   "/report.bin'>the report</a>"));
    _server.on("GET", "/report.bin",
               ScriptedReply::text(200, "REPORT")
                   .withHeader("Content-Disposition", "attachment; filename=\"report.bin\""));
    _server.on("GET", "/quota.html",
               ScriptedReply::html("<!doctype html><title>Quota</title><a id=q href='/quota.bin'"
                                   " download='quota.bin'>once more</a>"));
    _server.on("GET", "/quota.bin", ScriptedReply::text(200, "Q"));
    _server.on(
        "GET", "/long.html",
        ScriptedReply::html("<!doctype html><title>" + QByteArray(400, 'W') + "</title><p>long"));
  }
  void cleanup() { _window.reset(); }

  void theToolbarFollowsThePanelsPage() {
    openPanel("/a.html");
    PanelToolbar *bar = _panel->toolbar();
    QTRY_COMPARE_WITH_TIMEOUT(_c->panelTitle(), std::optional<QString>("Page A"), 15000);
    QCOMPARE(bar->titleLabel()->text(), QStringLiteral("Page A"));
    // A fresh panel has nowhere to go back to; Forward is always there.
    QVERIFY(!bar->backButton()->isVisibleTo(bar));
    QVERIFY(bar->forwardButton()->isVisibleTo(bar));
    QVERIFY(bar->reloadButton()->isVisibleTo(bar));
    QVERIFY(bar->closeButton()->isVisibleTo(bar));

    // The controller moves the panel on (a page's own script-made entries would be skipped by
    // Back).
    _c->panelView()->loadUrl(QUrl(_origin + "/b.html"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->backButton()->isVisibleTo(bar), 10000);
    QTRY_COMPARE(bar->titleLabel()->text(), QStringLiteral("Page B"));

    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(panelUrl(), QStringLiteral("/a.html"), 10000);
    QTest::mouseClick(bar->forwardButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(panelUrl(), QStringLiteral("/b.html"), 10000);
    QTRY_COMPARE(_c->panelTitle(), std::optional<QString>("Page B"));
    const int loads = requestsFor("/b.html");
    QTest::mouseClick(bar->reloadButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor("/b.html"), loads + 1, 10000);

    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    QVERIFY(!_c->panelVisible());
  }

  void aLongTitleNeverPushesCloseOut_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 900;
    QTest::newRow("narrow") << 420;
  }
  void aLongTitleNeverPushesCloseOut() {
    QFETCH(int, width);
    openPanel("/long.html", width);
    PanelToolbar *bar = _panel->toolbar();
    QTRY_VERIFY_WITH_TIMEOUT(_c->panelTitle().value_or("").size() == 400, 15000);
    QTRY_VERIFY(bar->titleLabel()->text().endsWith(QChar(0x2026)));
    QVERIFY(bar->fullTitle().size() == 400);
    const QRect close = bar->closeButton()->geometry();
    QCOMPARE(close.right(), bar->width() - 12 - 1);
    QVERIFY(bar->titleLabel()->geometry().right() < close.left());
    QVERIFY(bar->titleLabel()->fontMetrics().horizontalAdvance(bar->titleLabel()->text()) <=
            bar->titleLabel()->width());
  }

  // A panel site's download is carried by the engine, so it goes out with only the cookies the
  // engine sends for that request: a link from another site carries the lax cookie, not the
  // strict one. The file lands whole in Downloads under its own name, with the notice.
  void aPanelDownloadCarriesOnlyTheCookiesTheEngineSends() {
    for (const QString &name : downloaded("report")) downloads().remove(name);
    openPanel("http://localhost:" + _origin.section(u':', -1) + "/cookies.html");
    QTRY_COMPARE_WITH_TIMEOUT(_c->panelTitle(), std::optional<QString>("Cookies"), 15000);
    _c->panelView()->loadUrl(QUrl(_origin + "/links.html"));
    QTRY_COMPARE_WITH_TIMEOUT(_c->panelTitle(), std::optional<QString>("Links"), 15000);
    QSignalSpy saved(_c->downloads(), &DownloadSaver::saved);

    // A page just shown may not take a click yet on a busy machine: clicked again until the file
    // is asked for, each click given time to reach the server.
    for (int i = 0; i < 5 && !lastRequestFor("/report.bin"); ++i) {
      QVERIFY(testsupport::clickElement(_c->panelView(), "#f"));
      QTest::qWaitFor([this] { return lastRequestFor("/report.bin") != nullptr; }, 3000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 15000);
    QCOMPARE(saved.first().first().toString(), QStringLiteral("Saved to Downloads: report.bin"));
    QCOMPARE(downloaded("report"), QStringList{"report.bin"});
    QFile file(downloads().filePath("report.bin"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("REPORT"));
    const testsupport::RecordedRequest *request = lastRequestFor("/report.bin");
    QVERIFY(request);
    const QByteArray cookies = request->header("cookie");
    QVERIFY2(cookies.contains("lax=1"), cookies.constData());
    QVERIFY2(!cookies.contains("strict=1"), cookies.constData());
    QCOMPARE(downloads().entryList({"*.vexal-part*"}, QDir::Files | QDir::Hidden), QStringList());
  }

  // Downloads the panel's sites start keep to their quota, per minute and per session; the ones
  // over it leave nothing behind.
  void panelDownloadsKeepToTheirQuota() {
    for (const QString &name : downloaded("quota")) downloads().remove(name);
    StudioTimings timings;
    timings.sideDownloads = {2, 60000ms, 3};
    openPanel("/quota.html", 900, timings);
    QTRY_COMPARE_WITH_TIMEOUT(_c->panelTitle(), std::optional<QString>("Quota"), 15000);
    QSignalSpy saved(_c->downloads(), &DownloadSaver::saved);
    testsupport::LogRecorder log;
    const auto refusals = [&log] {
      return log.lines().filter("[VEXAL] download refused: the side panel").size();
    };
    const auto clickTimes = [this](int n) {
      const int before = requestsFor("/quota.bin");
      for (int i = 0; i < n; ++i) {
        QVERIFY(testsupport::clickElement(_c->panelView(), "#q"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("/quota.bin"), before + i + 1, 10000);
      }
    };
    clickTimes(3);
    QTRY_COMPARE_WITH_TIMEOUT(saved.size() + refusals(), 3, 10000);
    QCOMPARE(saved.size(), 2);  // two a minute
    _now += 60001;
    clickTimes(3);
    QTRY_COMPARE_WITH_TIMEOUT(saved.size() + refusals(), 6, 10000);
    QCOMPARE(saved.size(), 3);  // three a session
    QCOMPARE(downloaded("quota").size(), 3);
    QTRY_COMPARE(downloads().entryList({"*.vexal-part*"}, QDir::Files | QDir::Hidden),
                 QStringList());
  }

  // A press into the panel gives it the reload key: the panel's page reloads, not the studio.
  void aPressInThePanelTakesTheReloadKey() {
    openPanel("/a.html");
    QTRY_COMPARE_WITH_TIMEOUT(_c->panelTitle(), std::optional<QString>("Page A"), 15000);
    _c->setPanelFocused(false);
    const int generation = _c->splashGeneration();
    const int loads = requestsFor("/a.html");
    QWidget *page = _panel->browserView()->focusProxy();
    QVERIFY(page);
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(_c->panelFocused());
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(100, 100));
    _c->handleShortcut("f5", KeySource::native);
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor("/a.html"), loads + 1, 10000);
    QCOMPARE(_c->splashGeneration(), generation);
  }
};

VEXAL_TEST_MAIN(BrowserPanelTest)
#include "tst_browser_panel.moc"
