// The side panel's view and toolbar against a real engine: what the toolbar shows as the panel's
// page moves, a title too long for the bar, and the panel's presses and keys.

#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "studio/app/studio_controller.h"
#include "studio/surface/studio_shell.h"
#include "studio/web/browser_panel.h"
#include "studio/web/panel_toolbar.h"
#include "studio/web/toolbar_button.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QLabel>
#include <QTest>

using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

class BrowserPanelTest : public QObject {
  Q_OBJECT

  RecordingHttpServer _server;
  QString _origin;
  std::unique_ptr<QWidget> _window;
  StudioController *_c = nullptr;
  BrowserPanel *_panel = nullptr;

  void openPanel(const QString &path, int width = 900) {
    _window = std::make_unique<QWidget>();
    _window->resize(width, 700);
    _c = new StudioController(std::optional<QString>("https://gemini.test/x"), {}, _window.get());
    QVERIFY(_c->openPanel(_origin + path));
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

 private slots:
  void initTestCase() {
    _origin = _server.start();
    _server.on("GET", "/a.html", ScriptedReply::html("<!doctype html><title>Page A</title><p>a"));
    _server.on("GET", "/b.html", ScriptedReply::html("<!doctype html><title>Page B</title><p>b"));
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
