/*
 * Keeps the web app screen's page loading through name-resolution failures. The view's load
 * errors, and the system resolver's verdicts on problem resource hosts, all go into onLoadError.
 * It either reloads once through a just-installed relay, counts a retry and hands the URL to
 * _waitForDnsAndReload, or shows the error page. That coroutine polls the system resolver, falls
 * back to DNS-over-HTTPS, turns the DnsProxy relay on when only DoH knows the host, and then
 * reloads or schedules itself again. _retryCount is shared by every path and only resetRetries
 * clears it; once _dnsProxyActive is set, the request interceptor stops probing.
 */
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

// Matches the domain itself or a subdomain by requiring a dot before the suffix: with domain
// "example.com", "a.example.com" matches but "badexample.com" does not. An empty domain matches
// nothing.
bool underDomain(const QString &host, QLatin1StringView domain) {
  if (domain.isEmpty()) return false;
  return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

}  // namespace

DnsFallback::DnsFallback(Screen screen, QObject *parent)
    : DnsFallback(std::move(screen), Options{}, parent) {}

DnsFallback::DnsFallback(Screen screen, Options options, QObject *parent)
    : QObject(parent), _screen(std::move(screen)), _options(std::move(options)) {
  // The filled-in list is stored back into _options so that the relay made later in activateProxy
  // asks the same providers as this resolver.
  if (_options.dohProviders.isEmpty()) _options.dohProviders = DohResolver::defaultProviders();
  _doh = new DohResolver(_options.dohProviders, _options.policy, this);
  _doh->setProviderTimeout(_options.timing.dohTimeout);
}

DnsFallback::~DnsFallback() {
  // The engine may still be on its way to the relay; it goes when the engine has let go of it.
  if (_proxy) _proxy->retire();
}

// Lowercased first because underDomain compares case-sensitively; any host containing
// "usercontent" anywhere also counts.
bool DnsFallback::_isProblematicDomain(const QString &host) {
  const QString h = host.toLower();
  return underDomain(h, deployment::googleTopDomain) ||
         underDomain(h, deployment::googleApisDomain) || h.contains(QLatin1String("usercontent"));
}

// Substring test on the lowercased text, so "net::ERR_NAME_NOT_RESOLVED" matches
// "err_name_not_resolved"; certificate or HTTP failures match none of these and are not retried.
bool DnsFallback::isNetworkError(const QString &description) {
  static const QLatin1StringView kinds[] = {
      QLatin1StringView("err_name_not_resolved"), QLatin1StringView("err_internet_disconnected"),
      QLatin1StringView("err_address_unreachable"), QLatin1StringView("err_connection_refused"),
      QLatin1StringView("err_connection_timed_out"), QLatin1StringView("err_connection_reset"),
      // How the engine reports a host that the relay could not reach either.
      QLatin1StringView("err_tunnel_connection_failed"), QLatin1StringView("err_empty_response")};
  const QString lower = description.toLower();
  for (const auto kind : kinds)
    if (lower.contains(kind)) return true;
  return false;
}

// An unset shown callback counts as not shown, which stops every reload and retry path.
bool DnsFallback::shown() const { return _screen.shown && _screen.shown(); }

// With no view or no browser page, no interceptor is installed, and only load errors passed to
// onLoadError reach the fallback.
void DnsFallback::attachTo(web::WebViewHandle *view) {
  _view = view;
  if (!view) return;
  web::BrowserPage *page = view->browserPage();
  if (!page) return;
  QPointer<DnsFallback> self(this);
  page->setRequestInterceptor([self](QWebEngineUrlRequestInfo &info) {
    // Once the relay is on, the engine reaches every host through it: nothing left to watch.
    if (!self || self->_dnsProxyActive) return;
    // A document's failure the engine reports itself, as a load error of the view.
    const auto type = info.resourceType();
    if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
        type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame ||
        type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame ||
        type == QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame)
      return;
    const QUrl url = info.requestUrl();
    // Only resource requests to problem hosts are probed; probeResourceHost drops repeats of a
    // host.
    if (_isProblematicDomain(url.host())) self->probeResourceHost(url);
  });
}

void DnsFallback::probeResourceHost(const QUrl &url) {
  // The engine reports no failure of a page's resources to the host, so the fallback asks the
  // system resolver itself, once per problem host. Only a resolver that says the name is unknown
  // counts: one that is merely slow will answer the engine too.
  const QString host = url.host();
  // The host is marked before its lookup finishes, so requests arriving while it runs start no
  // second lookup; the set is never cleared, so each host is probed at most once per fallback.
  if (_probedHosts.contains(host)) return;
  _probedHosts.insert(host);
  QPointer<DnsFallback> self(this);
  HostLookup::run(host, _options.timing.systemLookupLimit)
      .then([self, url](const HostLookup &lookup) {
        // The lookup can finish after the fallback is gone; the QPointer turns that into a no-op.
        if (self) self->onResourceHostLookup(url, lookup);
      });
}

void DnsFallback::onResourceHostLookup(const QUrl &url, const HostLookup &lookup) {
  // A timeout is only a slow resolver, which will answer the engine too, so only a definite
  // failure goes on.
  if (lookup.resolved || lookup.timedOut) return;
  // Reported as a sub-resource name error, so onLoadError takes its non-main-frame path: it turns
  // the relay on for this problem host and schedules a counted reload of the screen's page.
  onLoadError({url.toString(), false, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), 0});
}

// Set before anything else, so a second call only returns; if listen fails, _proxy stays set but
// is never installed, and later calls do not try again.
void DnsFallback::activateProxy() {
  _dnsProxyActive = true;
  if (_proxy) return;
  DnsProxy::Limits limits;
  limits.systemLookup = _options.timing.systemLookupLimit;
  limits.dohTimeout = _options.timing.dohTimeout;
  _proxy = new DnsProxy(_options.dohProviders, _options.policy, limits, this);
  // Listening comes before install, so the application proxy is only pointed at a port that is
  // open.
  if (!_proxy->listen()) {
    console::line(QStringLiteral("[DNS Proxy] Could not open the local relay: %1")
                      .arg(_proxy->errorString()));
    return;
  }
  // The first accepted client sets this for good, telling onLoadError that a later main-frame
  // error is no longer the one load that went past the relay.
  connect(_proxy, &DnsProxy::connectionAccepted, this, [this] { _relayTakenUp = true; });
  _proxy->install();
}

void DnsFallback::reloadThroughRelay(const QString &url) {
  // The engine reads a new proxy when a request starts and uses it from the next request on, so
  // the first load after the relay went in may still have gone past it. That load is not one of
  // the attempts: it is loaded once more, a moment later.
  _relaySettleUsed = true;
  console::line(QStringLiteral("[DNS Proxy] Loading again through the relay: ") +
                console::safeUrl(QUrl(url)));
  QPointer<DnsFallback> self(this);
  QTimer::singleShot(_options.timing.relaySettle, this, [self, url] {
    if (!self || !self->shown()) return;
    if (self->_screen.load) self->_screen.load(url);
  });
}

// Reloads the screen's own page, not the failed resource, after retryDelay (2 s by default), and
// only if a url callback is set.
void DnsFallback::scheduleReload() {
  QPointer<DnsFallback> self(this);
  QTimer::singleShot(_options.timing.retryDelay, this, [self] {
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

  // Sub-resource errors are handled even off screen, since scheduleReload checks shown() when its
  // timer fires; non-network ones are ignored.
  if (!error.mainFrame) {
    if (!network) return;
    console::line(QStringLiteral("[DNS] Sub-resource DNS error for: ") + console::safeUrl(url));
    if (!_dnsProxyActive && _isProblematicDomain(host)) {
      activateProxy();
      console::line(QStringLiteral("[DNS Proxy] ACTIVATED — ISP DNS cannot resolve ") + host);
    }
    // With kMaxRetries at 5, a sixth sub-resource error finds _retryCount at 5 and only logs; this
    // path never shows the error page.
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
  // Example: the relay went in, no client has reached it yet, and a network error arrives, so the
  // page is loaded once more after relaySettle; a second such error finds _relaySettleUsed set and
  // goes on to the counted retry.
  if (network && _proxy && !_relayTakenUp && !_relaySettleUsed) {
    reloadThroughRelay(error.url);
    return;
  }
  // Counted here, and again inside _waitForDnsAndReload only when its own lookups fail.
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
  // Reached by non-network errors, or network ones once all kMaxRetries retries are spent.
  if (_screen.showError) _screen.showError();
}

void DnsFallback::resetRetries() { _retryCount = 0; }

QCoro::Task<> DnsFallback::_waitForDnsAndReload(QString url) {
  QPointer<DnsFallback> self(this);
  const QUrl parsed(url, QUrl::StrictMode);
  // An unparsable or host-less URL waits on the accounts origin's host instead, but the original
  // url is still what gets loaded.
  QString host = parsed.isValid() ? parsed.host() : QString();
  if (host.isEmpty()) host = QUrl(QString(deployment::googleAccountsOrigin)).host();
  console::line(QStringLiteral("[DNS Retry] Waiting for DNS resolution of %1 (attempt %2/%3)...")
                    .arg(host)
                    .arg(_retryCount)
                    .arg(kMaxRetries));

  const Timing t = _options.timing;
  bool resolved = false;
  // By default at most 10 attempts of up to 2 s each, with 1 s pauses, stopping at the first
  // success.
  for (int attempt = 0; attempt < t.lookupAttempts && !resolved; ++attempt) {
    const HostLookup lookup = co_await HostLookup::run(host, t.lookupTimeout);
    // After every suspension the QPointer is checked before members are touched, since the
    // fallback may be deleted while waiting.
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
      // The engine asks the system resolver only: without the relay it would fail again.
      if (!_dnsProxyActive) {
        activateProxy();
        console::line(QStringLiteral("[DNS Proxy] ACTIVATED — only DNS-over-HTTPS resolves ") +
                      host);
      }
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
  // Compared before the increment: entering with 5 shows the error page; with 4, the count becomes
  // 5 and one more full round runs after retryDelay.
  if (_retryCount >= kMaxRetries) {
    if (_screen.showError) _screen.showError();
    co_return;
  }
  ++_retryCount;
  console::line(
      QStringLiteral("[DNS Retry] Scheduling retry %1/%2...").arg(_retryCount).arg(kMaxRetries));
  co_await QCoro::sleepFor(t.retryDelay);
  if (!self || !shown()) co_return;
  // Each round either loads, shows the error page or raises _retryCount, so the nesting stops
  // after at most kMaxRetries rounds.
  co_await _waitForDnsAndReload(url);
}

}  // namespace webapp
