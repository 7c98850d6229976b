// The name-resolution fallback with the real browser engine and the local stand-in: a page whose
// image lives on a content host that only the stand-in's DNS-over-HTTPS knows gets the image
// through the fallback's relay; a main page on such a host loads under its own address with its
// resources, its cross-origin request and its cookie; a main page on a host nobody knows ends on
// the error page after the automatic reloads. The view is wired to the fallback the way the web
// app screen wires it, and the stand-in's exception comes from the developer setting.

#include "devstack_process.h"
#include "platform/web/browser_profile.h"
#include "platform/web/browser_view.h"
#include "platform/web/web_view_handle.h"
#include "screens/webapp/dns_fallback.h"
#include "support/await_task.h"
#include "support/test_certificate.h"
#include "support/test_environment.h"

#include <QImage>
#include <QSslServer>
#include <QTest>

using namespace std::chrono_literals;
using webapp::DnsFallback;

class DnsFallbackEngineTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;
  std::unique_ptr<web::BrowserView> _view;
  std::unique_ptr<DnsFallback> _fallback;
  QString _url;
  // The test function whose screen is open; its rows share it.
  QString _openFor;
  int _connecting = 0;
  int _errors = 0;
  bool _failed = false;
  QString _lastError;

  // The screen's part: its covers counted, its page loaded, load errors and stops handed on.
  void openScreen(const QString &url, const QList<quint16> &extraPorts = {}) {
    _url = url;
    _view = std::make_unique<web::BrowserView>(web::BrowserView::Options{});
    _view->resize(400, 300);
    _view->show();
    web::WebViewHandle *handle = _view->handle();
    DnsFallback::Options options;
    options.timing.lookupAttempts = 2;
    options.timing.lookupPause = 10ms;
    options.timing.retryDelay = 10ms;
    options.dohProviders = {_devstack.baseUrl() + "/resolve", _devstack.baseUrl() + "/dns-query"};
    options.policy = webapp::DohPolicy::fromEnvironment();
    options.policy.ports += extraPorts;
    _fallback = std::make_unique<DnsFallback>(
        DnsFallback::Screen{[] { return true; }, [this] { return _url; },
                            [handle](const QString &u) { handle->loadUrl(QUrl(u)); },
                            [this] { ++_connecting; }, [this] { ++_errors; }},
        options);
    _fallback->attachTo(handle);
    connect(handle, &web::WebViewHandle::loadStarted, this, [this] { _failed = false; });
    connect(handle, &web::WebViewHandle::loadFailed, this,
            [this](const QUrl &u, const QString &error) {
              _failed = true;
              _lastError = error;
              _fallback->onLoadError({u.toString(), true, error, 0});
            });
    connect(handle, &web::WebViewHandle::loadStopped, this, [this] {
      if (!_failed) _fallback->resetRetries();
    });
    handle->loadUrl(QUrl(url));
  }

  void closeScreen() {
    _fallback.reset();
    _view.reset();
    _connecting = _errors = 0;
    _openFor.clear();
  }

  QVariant evaluate(const QString &script) {
    return testsupport::awaitTask(_view->handle()->evaluate(script))
        .value_or(web::ScriptResult{})
        .value;
  }

 private slots:
  void initTestCase() {
    QVERIFY(web::BrowserProfile::setStoragePath(testsupport::homeDir() + "/profile"));
    QVERIFY(_devstack.start({"--dns", "secure.usercontent.test=127.0.0.1"}));
    // The developer setting of a run against the stand-in: its names may point at loopback.
    qputenv("VEXAL_DOH_STANDIN_PORT", QByteArray::number(_devstack.port()));
  }

  void init() {
    if (_openFor == QLatin1String(QTest::currentTestFunction())) return;
    closeScreen();
  }
  void cleanupTestCase() { closeScreen(); }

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

  // A main page on a host that only DNS-over-HTTPS knows loads under its own address, and so does
  // everything it asks of another such host.
  void dohOnlyPageLoads_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("standInSaw");
    const QString origin = QStringLiteral("http://app.usercontent.test:%1").arg(_devstack.port());
    QTest::newRow("its own address")
        << "location.origin" << origin << "GET app.usercontent.test / 200";
    QTest::newRow("its document") << "document.title"
                                  << "App host page" << QString();
    QTest::newRow("an image of another such host")
        << "String(document.getElementById('pic').naturalWidth)"
        << "16"
        << "GET media.usercontent.test /pixel.png 200";
    QTest::newRow("a cross-origin request after its preflight")
        << "document.getElementById('cors').textContent"
        << QStringLiteral("answered %1 {\"ping\":1}").arg(origin)
        << "OPTIONS media.usercontent.test /cors 204";
    QTest::newRow("its host's own cookie") << "document.cookie"
                                           << "app=1" << QString();
  }
  void dohOnlyPageLoads() {
    QFETCH(QString, expression);
    QFETCH(QString, value);
    QFETCH(QString, standInSaw);
    if (_openFor.isEmpty()) {
      openScreen(QStringLiteral("http://app.usercontent.test:%1/").arg(_devstack.port()));
      _openFor = QLatin1String(QTest::currentTestFunction());
    }
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(expression).toString(), value, 30000);
    QVERIFY(_fallback->proxyActive());
    QCOMPARE(_errors, 0);
    if (!standInSaw.isEmpty()) QVERIFY(_devstack.output().contains(standInSaw));
  }

  // https through the relay is a tunnel: the engine itself meets the host's own certificate. One it
  // does not trust is a certificate error and the error page, never a page.
  void httpsHostShowsTheEngineItsOwnCertificate() {
    const auto tls = testsupport::makeCertificate(QStringLiteral("secure.usercontent.test"));
    QVERIFY2(tls, "the openssl tool could not make a certificate");
    QSslServer server;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(tls->certificate);
    config.setPrivateKey(tls->key);
    server.setSslConfiguration(config);
    int handshakes = 0;
    connect(&server, &QSslServer::startedEncryptionHandshake, this, [&] { ++handshakes; });
    QVERIFY(server.listen(QHostAddress::LocalHost));
    openScreen(QStringLiteral("https://secure.usercontent.test:%1/").arg(server.serverPort()),
               {server.serverPort()});
    QTRY_COMPARE_WITH_TIMEOUT(_errors, 1, 30000);
    QVERIFY2(_lastError.contains(QLatin1String("ERR_CERT"), Qt::CaseInsensitive),
             qPrintable(_lastError));
    QVERIFY(handshakes >= 1);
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
