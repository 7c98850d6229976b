#pragma once

#include "screens/webapp/doh_policy.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

namespace web {
class WebViewHandle;
}
class QUrl;

namespace webapp {

class DnsProxy;
class DohResolver;
struct HostLookup;

// A failed request as the browser view reports it.
struct LoadError {
  QString url;
  bool mainFrame = true;
  QString description;
  int type = 0;
};

// Rides out name-resolution failures of the web app screen's page: waits for the name to come back,
// falls back to DNS-over-HTTPS, retries the load behind the "Connecting..." cover, and once a
// host has been seen failing, puts a local relay between the browser engine and the network that
// reaches hosts the system resolver does not know at their DNS-over-HTTPS address (see DnsProxy).
// The engine keeps every address, origin and certificate check its own. The screen owns the
// covers; the fallback tells it which to show through `Screen`.
class DnsFallback : public QObject {
  Q_OBJECT
 public:
  struct Screen {
    std::function<bool()> shown;                // the screen is still on screen
    std::function<QString()> url;               // the screen's own page, reloaded on retries
    std::function<void(const QString &)> load;  // load a URL in the browser view, when there is one
    std::function<void()> showConnecting;       // connecting + loading covers, no error page
    std::function<void()> showError;            // the error page, no connecting or loading cover
  };

  // The fallback's waits. Tests shorten them; the product keeps these.
  struct Timing {
    int lookupAttempts = 10;
    std::chrono::milliseconds lookupTimeout{2000};
    std::chrono::milliseconds lookupPause{1000};
    std::chrono::milliseconds retryDelay{2000};
    std::chrono::milliseconds dohTimeout{5000};
    // How long a resource's host and the relay's hosts may take to resolve: a slow answer is an
    // answer, only none at all within this counts as a failure.
    std::chrono::milliseconds systemLookupLimit{10000};
    // Between a load that went past a just-installed relay and loading again through it.
    std::chrono::milliseconds relaySettle{200};
  };
  static constexpr int kMaxRetries = 5;

  struct Options {
    Timing timing;
    QStringList dohProviders;  // empty: the build's own
    DohPolicy policy = DohPolicy::fromEnvironment();
  };

  explicit DnsFallback(Screen screen, QObject *parent = nullptr);
  DnsFallback(Screen screen, Options options, QObject *parent = nullptr);
  ~DnsFallback() override;

  // Watches the view's requests to problem hosts until the relay is on.
  void attachTo(web::WebViewHandle *view);
  // Every load error of the view, main frame or not.
  void onLoadError(const LoadError &error);
  // The system resolver's answer for a problem host of the page's resources (the view's requests
  // are watched for them until the relay is on).
  void onResourceHostLookup(const QUrl &url, const HostLookup &lookup);
  // A load stopped, or the user pressed "Retry": automatic reloads start counting again.
  void resetRetries();

  int retryCount() const { return _retryCount; }
  bool proxyActive() const { return _dnsProxyActive; }
  // The relay, once the fallback has turned it on.
  DnsProxy *proxy() const { return _proxy; }

  // Wait for `url`'s host to resolve (system resolver, then DNS-over-HTTPS) and load it; otherwise
  // retry later or show the error page. "Retry" starts here.
  QCoro::Task<> _waitForDnsAndReload(QString url);

  // Content and API hosts of the pages shown here, whose failure the proxy can carry.
  static bool _isProblematicDomain(const QString &host);
  // Network-type failures: the name did not resolve or the connection did not happen.
  static bool isNetworkError(const QString &description);

 private:
  bool shown() const;
  void activateProxy();
  void reloadThroughRelay(const QString &url);
  void scheduleReload();
  void probeResourceHost(const QUrl &url);

  Screen _screen;
  Options _options;
  int _retryCount = 0;
  bool _dnsProxyActive = false;
  DohResolver *_doh = nullptr;
  // Made when the relay first turns on: nothing listens before.
  DnsProxy *_proxy = nullptr;
  // The engine has come through the relay since it was installed.
  bool _relayTakenUp = false;
  // The one load that went past the relay while the engine was taking it up was loaded again.
  bool _relaySettleUsed = false;
  QPointer<web::WebViewHandle> _view;
  // Problem hosts of the page's resources already looked up before the proxy turned on.
  QSet<QString> _probedHosts;
};

}  // namespace webapp
