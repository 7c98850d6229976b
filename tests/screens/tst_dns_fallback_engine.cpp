// The name-resolution fallback with the real browser engine and the local stand-in: a page whose
// image lives on a content host that only the stand-in's DNS-over-HTTPS knows gets the image
// through the fallback's proxy; a main page on a host nobody knows ends on the error page after the
// automatic reloads. The view is wired to the fallback the way the web app screen wires it.

#include "devstack_process.h"
#include "platform/web/browser_profile.h"
#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "screens/webapp/dns_fallback.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QImage>
#include <QTest>

using namespace std::chrono_literals;
using webapp::DnsFallback;

class DnsFallbackEngineTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;
  std::unique_ptr<web::BrowserView> _view;
  std::unique_ptr<DnsFallback> _fallback;
  QString _url;
  int _connecting = 0;
  int _errors = 0;
  bool _failed = false;

  // The screen's part: its covers counted, its page loaded, load errors and stops handed on.
  void openScreen(const QString &url) {
    _url = url;
    _view = std::make_unique<web::BrowserView>(web::BrowserView::Options{});
    _view->resize(400, 300);
    _view->show();
    web::WebViewHandle *handle = _view->handle();
    _fallback = std::make_unique<DnsFallback>(
        DnsFallback::Screen{[] { return true; }, [this] { return _url; },
                            [handle](const QString &u) { handle->loadUrl(QUrl(u)); },
                            [this] { ++_connecting; }, [this] { ++_errors; }});
    _fallback->attachTo(handle);
    connect(handle, &web::WebViewHandle::loadStarted, this, [this] { _failed = false; });
    connect(handle, &web::WebViewHandle::loadFailed, this,
            [this](const QUrl &u, const QString &error) {
              _failed = true;
              _fallback->onLoadError({u.toString(), true, error, 0});
            });
    connect(handle, &web::WebViewHandle::loadStopped, this, [this] {
      if (!_failed) _fallback->resetRetries();
    });
    handle->loadUrl(QUrl(url));
  }

  QVariant evaluate(const QString &script) {
    return testsupport::awaitTask(_view->handle()->evaluate(script))
        .value_or(web::ScriptResult{})
        .value;
  }

 private slots:
  void initTestCase() {
    QVERIFY(web::BrowserProfile::setStoragePath(testsupport::homeDir() + "/profile"));
    QVERIFY(_devstack.start());
    DnsFallback::Timing t;
    t.lookupAttempts = 2;
    t.lookupPause = 10ms;
    t.retryDelay = 10ms;
    DnsFallback::setTimingForTests(t);
    DnsFallback::setDohProvidersForTests(
        {_devstack.baseUrl() + "/resolve", _devstack.baseUrl() + "/dns-query"});
  }

  void cleanup() {
    _fallback.reset();
    _view.reset();
    _connecting = _errors = 0;
  }

  void imageArrivesThroughTheProxy() {
    const int before = _devstack.lineCount();
    openScreen(QStringLiteral("http://webapp.localhost:%1/").arg(_devstack.port()));
    QTRY_VERIFY_WITH_TIMEOUT(_fallback->proxyActive(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(QStringLiteral("document.getElementById('pic').naturalWidth")).toInt(), 16, 30000);
    QVERIFY(_connecting >= 1);
    QCOMPARE(_errors, 0);
    QVERIFY(_devstack.lines().mid(before).join(u'\n').contains(
        QStringLiteral("GET media.usercontent.test /pixel.png 200")));

    // The page shows the host's picture itself: 16 pixels scaled to 160.
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const auto png = testsupport::awaitTask(_view->handle()->screenshotPng());
          if (!png || !*png) return false;
          shot = QImage::fromData(**png, "PNG");
          return !shot.isNull() && shot.pixelColor(80, 80) == QColor(0x12, 0x9a, 0x56);
        }(),
        20000);
  }

  void unknownMainPageEndsOnTheErrorPage() {
    const QString url = QStringLiteral("http://nowhere-known.test:%1/").arg(_devstack.port());
    openScreen(url);
    QTRY_COMPARE_WITH_TIMEOUT(_connecting, 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_errors, 1, 60000);
    QCOMPARE(_fallback->retryCount(), DnsFallback::kMaxRetries);
    QVERIFY(!_fallback->proxyActive());

    // "Retry": counting starts again, and the next failure shows "Connecting..." again.
    _fallback->resetRetries();
    _view->handle()->loadUrl(QUrl(url));
    QTRY_COMPARE_WITH_TIMEOUT(_connecting, 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_errors, 2, 60000);
  }
};

VEXAL_TEST_MAIN(DnsFallbackEngineTest)
#include "tst_dns_fallback_engine.moc"
