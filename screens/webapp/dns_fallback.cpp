#include "screens/webapp/dns_fallback.h"

#include "deployment.h"
#include "platform/console.h"
#include "platform/web/browser_page.h"
#include "platform/web/web_view_handle.h"
#include "screens/webapp/dns_proxy.h"
#include "screens/webapp/doh_resolver.h"
#include "screens/webapp/host_lookup.h"

#include <QTimer>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>

#include <qcoro/qcorotimer.h>

namespace webapp {

namespace {

DnsFallback::Timing &timing() {
  static DnsFallback::Timing t;
  return t;
}

QStringList &testProviders() {
  static QStringList providers;
  return providers;
}

bool underDomain(const QString &host, QLatin1StringView domain) {
  if (domain.isEmpty()) return false;
  return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

}  // namespace

void DnsFallback::setTimingForTests(const Timing &t) { timing() = t; }
void DnsFallback::setDohProvidersForTests(const QStringList &providers) {
  testProviders() = providers;
}

DnsFallback::DnsFallback(Screen screen, QObject *parent)
    : QObject(parent),
      _screen(std::move(screen)),
      _doh(new DohResolver(
          testProviders().isEmpty() ? DohResolver::defaultProviders() : testProviders(), this)) {
  _doh->setProviderTimeout(timing().dohTimeout);
}

DnsFallback::~DnsFallback() = default;

bool DnsFallback::_isProblematicDomain(const QString &host) {
  const QString h = host.toLower();
  return underDomain(h, deployment::googleTopDomain) ||
         underDomain(h, deployment::googleApisDomain) || h.contains(QLatin1String("usercontent"));
}

bool DnsFallback::isNetworkError(const QString &description) {
  static const QLatin1StringView kinds[] = {
      QLatin1StringView("err_name_not_resolved"),    QLatin1StringView("err_internet_disconnected"),
      QLatin1StringView("err_address_unreachable"),  QLatin1StringView("err_connection_refused"),
      QLatin1StringView("err_connection_timed_out"), QLatin1StringView("err_connection_reset")};
  const QString lower = description.toLower();
  for (const auto kind : kinds)
    if (lower.contains(kind)) return true;
  return false;
}

bool DnsFallback::shown() const { return _screen.shown && _screen.shown(); }

void DnsFallback::attachTo(web::WebViewHandle *view) {
  _view = view;
  if (!view) return;
  web::BrowserPage *page = view->browserPage();
  if (!page) return;
  QPointer<DnsFallback> self(this);
  page->setRequestInterceptor([self](QWebEngineUrlRequestInfo &info) {
    if (!self) return;
    const QUrl url = info.requestUrl();
    // Documents keep their own address (and so their origin and cookies); only the resources
    // they load are carried, and only those that need no request body.
    const auto type = info.resourceType();
    if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
        type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame ||
        type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame ||
        type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame)
      return;
    if (!_isProblematicDomain(url.host())) return;
    if (!self->_dnsProxyActive || !self->_proxy) {
      self->probeResourceHost(url);
      return;
    }
    const QByteArray method = info.requestMethod();
    if (method != "GET" && method != "HEAD") return;
    if (self->_proxy->takePassThrough(url)) return;
    if (const QUrl relay = self->_proxy->relayUrlFor(url); relay.isValid()) info.redirect(relay);
  });
}

void DnsFallback::probeResourceHost(const QUrl &url) {
  // The engine reports no failure of a page's resources to the host, so the fallback asks the
  // system resolver itself, once per problem host, and treats a miss as the engine's own.
  const QString host = url.host();
  if (_probedHosts.contains(host)) return;
  _probedHosts.insert(host);
  QPointer<DnsFallback> self(this);
  HostLookup::run(host, timing().proxyLookupTimeout).then([self, url](const HostLookup &lookup) {
    if (!self || lookup.resolved) return;
    self->onLoadError({url.toString(), false, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), 0});
  });
}

void DnsFallback::activateProxy() {
  _dnsProxyActive = true;
  if (_proxy) return;
  _proxy = new DnsProxy(_doh, timing().proxyLookupTimeout, this);
  if (!_proxy->listen())
    console::line(QStringLiteral("[DNS Proxy] Could not open the local relay: %1")
                      .arg(_proxy->errorString()));
}

void DnsFallback::scheduleReload() {
  QPointer<DnsFallback> self(this);
  QTimer::singleShot(timing().retryDelay, this, [self] {
    if (!self || !self->shown() || !self->_screen.url) return;
    self->_waitForDnsAndReload(self->_screen.url());
  });
}

void DnsFallback::onLoadError(const LoadError &error) {
  const QUrl url(error.url);
  console::line(QStringLiteral("WebView error: %1 (type %2) for %3, main frame: %4")
                    .arg(error.description)
                    .arg(error.type)
                    .arg(console::safeUrl(url),
                         error.mainFrame ? QStringLiteral("yes") : QStringLiteral("no")));
  const bool network = isNetworkError(error.description);
  const QString host = url.host();

  if (!error.mainFrame) {
    if (!network) return;
    console::line(QStringLiteral("[DNS] Sub-resource DNS error for: ") + console::safeUrl(url));
    if (!_dnsProxyActive && _isProblematicDomain(host)) {
      activateProxy();
      console::line(QStringLiteral("[DNS Proxy] ACTIVATED — ISP DNS cannot resolve ") + host);
    }
    if (_retryCount < kMaxRetries) {
      ++_retryCount;
      console::line(QStringLiteral("[DNS] Reloading main frame with DNS proxy active (attempt %1)")
                        .arg(_retryCount));
      if (_screen.showConnecting) _screen.showConnecting();
      scheduleReload();
    }
    return;
  }

  if (!shown()) return;
  if (network && _retryCount < kMaxRetries) {
    ++_retryCount;
    if (!_dnsProxyActive && _isProblematicDomain(host)) {
      activateProxy();
      console::line(QStringLiteral("[DNS Proxy] ACTIVATED from main frame error for ") + host);
    }
    console::line(
        QStringLiteral("DNS/Network error - auto retry %1/%2").arg(_retryCount).arg(kMaxRetries));
    if (_screen.showConnecting) _screen.showConnecting();
    _waitForDnsAndReload(error.url);
    return;
  }
  if (_screen.showError) _screen.showError();
}

void DnsFallback::resetRetries() { _retryCount = 0; }

QCoro::Task<> DnsFallback::_waitForDnsAndReload(QString url) {
  QPointer<DnsFallback> self(this);
  const QUrl parsed(url, QUrl::StrictMode);
  QString host = parsed.isValid() ? parsed.host() : QString();
  if (host.isEmpty()) host = QUrl(QString(deployment::googleAccountsOrigin)).host();
  console::line(QStringLiteral("[DNS Retry] Waiting for DNS resolution of %1 (attempt %2/%3)...")
                    .arg(host)
                    .arg(_retryCount)
                    .arg(kMaxRetries));

  const Timing t = timing();
  bool resolved = false;
  for (int attempt = 0; attempt < t.lookupAttempts && !resolved; ++attempt) {
    const HostLookup lookup = co_await HostLookup::run(host, t.lookupTimeout);
    if (!self) co_return;
    if (lookup.resolved) {
      console::line(
          QStringLiteral("[DNS Retry] System DNS resolved: %1 -> %2").arg(host, lookup.address));
      resolved = true;
      break;
    }
    console::line(QStringLiteral("[DNS Retry] System DNS lookup failed (%1/%2): %3")
                      .arg(attempt)
                      .arg(t.lookupAttempts)
                      .arg(lookup.error));
    co_await QCoro::sleepFor(t.lookupPause);
    if (!self || !shown()) co_return;
  }

  if (!resolved) {
    console::line(QStringLiteral("[DNS Retry] System DNS failed. Trying DNS-over-HTTPS (DoH)..."));
    const std::optional<QString> address = co_await _doh->resolve(host);
    if (!self) co_return;
    if (address) {
      console::line(QStringLiteral("[DNS Retry] DoH resolved %1 -> %2").arg(host, *address));
      resolved = true;
    }
  }

  if (!shown()) co_return;
  if (resolved) {
    console::line(QStringLiteral("[DNS Retry] DNS is ready! Loading URL fresh: ") +
                  console::safeUrl(QUrl(url)));
    if (_screen.load) _screen.load(url);
    co_return;
  }
  console::line(QStringLiteral("[DNS Retry] DNS still not available after polling + DoH"));
  if (_retryCount >= kMaxRetries) {
    if (_screen.showError) _screen.showError();
    co_return;
  }
  ++_retryCount;
  console::line(
      QStringLiteral("[DNS Retry] Scheduling retry %1/%2...").arg(_retryCount).arg(kMaxRetries));
  co_await QCoro::sleepFor(t.retryDelay);
  if (!self || !shown()) co_return;
  co_await _waitForDnsAndReload(url);
}

}  // namespace webapp
