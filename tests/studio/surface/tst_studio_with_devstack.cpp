// The standalone studio against vexal_devstack's demo page and stand-in Google sign-in, in a real
// engine: the page's sign-in window opens as a popup whose sign-in holds for the studio page, an
// outside link opens in the side panel (its window sunk and let go), the panel's toolbar moves
// through its history, and a press in the page's sidebar strip closes it.

#include "devstack_process.h"
#include "platform/web/browser_profile.h"
#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "studio/app/studio_controller.h"
#include "studio/config/studio_hosts.h"
#include "studio/sidebar/account_button.h"
#include "studio/sidebar/send_to_phone_button.h"
#include "studio/sidebar/sidebar_geometry.h"
#include "studio/surface/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "studio/web/auth_popup.h"
#include "studio/web/browser_panel.h"
#include "studio/web/main_web_view.h"
#include "studio/web/panel_toolbar.h"
#include "studio/web/popup_sinks.h"
#include "studio/web/toolbar_button.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "ui/modal_route.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

class StudioWithDevstackTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;
  QString _studioUrl;

  static QVariant run(web::WebViewHandle *view, const QString &script) {
    const auto r = testsupport::awaitTask(view->evaluate(script));
    return r && r->ok ? r->value : QVariant();
  }
  static void keepRender(QWidget *widget, const QString &name) {
    const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
    if (!dir.isEmpty()) widget->grab().save(QDir(dir).filePath(name));
  }

 private slots:
  void initTestCase() {
    qputenv("VEXAL_DATA_DIR", (testsupport::homeDir() + "/studio-data").toUtf8());
    QVERIFY(web::BrowserProfile::setStoragePath(testsupport::homeDir() + "/studio-data/browser"));
    // The signed-out demo page stays in place instead of sending the main view to Google.
    qputenv("VEXAL_DIAG_SKIP_SIGNIN", "1");
    QVERIFY(_devstack.start());
    _studioUrl = _devstack.origin("gemini.localhost") + "/share/vexal-demo?skid=demo";
    StudioHosts::setForTesting(_devstack.studioHosts(_studioUrl));
  }

  void signInPopupThenSidePanel() {
    auto surface =
        std::make_unique<StudioSurface>(std::nullopt, true, StudioController::TokenSource{});
    surface->resize(1280, 1000);
    surface->show();
    QVERIFY(QTest::qWaitForWindowExposed(surface.get()));
    StudioController *c = surface->controller();
    StudioShell *shell = surface->shell();
    QTRY_VERIFY_WITH_TIMEOUT(c->mainView() && c->mainOnGemini(), 20000);
    web::WebViewHandle *main = c->mainView();
    QTRY_COMPARE_WITH_TIMEOUT(
        run(main, "document.documentElement.dataset.studioState || ''").toString(),
        QStringLiteral("signed-out"), 20000);

    // The page's own "Add another Google account" window becomes a sign-in popup.
    run(main, "(document.getElementById('google-popup').click(), true)");
    QTRY_VERIFY_WITH_TIMEOUT(ModalRoute::topmost(surface.get()), 10000);
    auto *popup = qobject_cast<AuthPopup *>(ModalRoute::topmost(surface.get())->content());
    QVERIFY(popup);
    QCOMPARE(popup->size(), QSize(500, 640));  // the size the page asked for
    web::WebViewHandle *inPopup = popup->browserView()->handle();
    QTRY_VERIFY_WITH_TIMEOUT(run(inPopup, "!!document.getElementById('identifierId')").toBool(),
                             15000);
    QCOMPARE(popup->title(), QStringLiteral("Sign in"));
    run(inPopup,
        "(document.getElementById('identifierId').value = 'model@studio.localhost',"
        " document.getElementById('signin-form').submit(), true)");
    // Signed in, the stand-in continues to the studio page inside the popup.
    QTRY_COMPARE_WITH_TIMEOUT(
        run(inPopup, "document.documentElement.dataset.studioState || ''").toString(),
        QStringLiteral("ready"), 15000);
    keepRender(surface.get(), "popup.png");
    QTest::mouseClick(popup->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!ModalRoute::topmost(surface.get()));

    // The sign-in holds for the studio page.
    c->reloadMain();
    QTRY_VERIFY_WITH_TIMEOUT(!c->splashVisible(), 20000);
    QTRY_VERIFY(c->mainView());
    main = c->mainView();
    QCOMPARE(run(main, "window.studioDemo.email").toString(),
             QStringLiteral("model@studio.localhost"));
    QTRY_VERIFY(qobject_cast<SendToPhoneButton *>(shell->layer("send")));
    QVERIFY(qobject_cast<AccountButton *>(shell->layer("account")));
    keepRender(surface.get(), "studio-at-1.png");

    // An outside link opens in the side panel; the engine's window for it is sunk and let go.
    auto *sinks = qobject_cast<PopupSinks *>(shell->layer("sinks"));
    QVERIFY(sinks);
    QSignalSpy sunk(sinks, &PopupSinks::sinkCreated);
    run(main, "(document.getElementById('outside-link').click(), true)");
    QTRY_VERIFY(c->panelVisible());
    QTRY_COMPARE(sunk.count(), 1);
    QTRY_VERIFY(c->sinkWindows().isEmpty());
    QVERIFY(sinks->keys().isEmpty());
    auto *panel = qobject_cast<BrowserPanel *>(shell->layer("panel"));
    QVERIFY(panel);
    QTRY_COMPARE_WITH_TIMEOUT(c->panelTitle(), std::optional<QString>("pins.localhost"), 15000);
    PanelToolbar *bar = panel->toolbar();
    QVERIFY(!bar->backButton()->isVisibleTo(bar));
    keepRender(surface.get(), "panel.png");

    web::WebViewHandle *inPanel = c->panelView();
    // A real press on the page's link (an entry a script makes without one is skipped by Back).
    const QVariantList link =
        run(inPanel,
            "(function () { const r = document.querySelector('a').getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            .toList();
    QCOMPARE(link.size(), 2);
    QWidget *panelPage = panel->browserView()->focusProxy();
    QVERIFY(panelPage);
    QTest::mouseClick(panelPage, Qt::LeftButton, {},
                      QPoint(qRound(link[0].toDouble()), qRound(link[1].toDouble())));
    QTRY_COMPARE_WITH_TIMEOUT(inPanel->url().path(), QStringLiteral("/ideas/next"), 10000);
    QTRY_VERIFY(bar->backButton()->isVisibleTo(bar));
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(inPanel->url().path(), QStringLiteral("/ideas/catalogue"), 10000);
    QTest::mouseClick(bar->forwardButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(inPanel->url().path(), QStringLiteral("/ideas/next"), 10000);
    run(inPanel, "(window.__kept = 1, true)");
    QTest::mouseClick(bar->reloadButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!run(inPanel, "window.__kept === 1").toBool(), 10000);

    // A press in the page's own sidebar strip closes the panel; the panel keeps its page.
    QWidget *page = shell->mainWebView()->browserView()->focusProxy();
    QVERIFY(page);
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(120, 300));
    QVERIFY(!c->panelVisible());
    QVERIFY(!panel->isVisible());
    QCOMPARE(shell->layer("panel"), panel);

    // At a page zoom of 1.5 the controls grow with the page.
    shell->mainWebView()->browserView()->setZoomFactor(1.5);
    QTRY_VERIFY(qAbs(c->pageScale() - 1.5) < 0.02);
    QTRY_VERIFY(qobject_cast<SendToPhoneButton *>(shell->layer("send")));
    QCOMPARE(qobject_cast<SendToPhoneButton *>(shell->layer("send"))->scale(), c->pageScale());
    QCOMPARE(shell->layer("send")->geometry(),
             SidebarGeometry(shell->height(), c->pageScale()).sendButton().toRect());
    keepRender(surface.get(), "studio-at-1.5.png");

    // The account key opens its menu above it; a press beside the menu closes it.
    auto *account = qobject_cast<AccountButton *>(shell->layer("account"));
    QVERIFY(account);
    QTest::mouseClick(account, Qt::LeftButton);
    QTRY_VERIFY(shell->layer("menu"));
    QVERIFY(shell->layer("menu")->geometry().bottom() < account->geometry().top());
    keepRender(surface.get(), "menu-open-at-1.5.png");
    QTest::mouseClick(shell->layer("menu-barrier"), Qt::LeftButton, {}, QPoint(900, 500));
    QVERIFY(!c->accountMenuOpen());
    QTRY_VERIFY(!shell->layer("menu"));
  }
};

VEXAL_TEST_MAIN(StudioWithDevstackTest)
#include "tst_studio_with_devstack.moc"
