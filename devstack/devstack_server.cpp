/*
 * Builds every part of the devstack on one loopback HTTP server and sends each request to one of
 * them. start() opens the store, listens, and only then creates the parts, which all share the
 * options held here; the request, upgrade and observer callbacks are installed last. route()
 * decides first by path, so API, relay, DNS-over-HTTPS and profile-photo paths work on any Host,
 * and then by Host name. logRequest() prints one sanitised console line per request.
 */
#include "devstack_server.h"

#include "content_host.h"
#include "dns_over_https.h"
#include "google_sign_in.h"
#include "http_server.h"
#include "relay.h"
#include "service_api.h"
#include "service_store.h"
#include "service_web_site.h"
#include "studio_page.h"

DevstackServer::DevstackServer(DevstackOptions options, Printer print, QObject *parent)
    : QObject(parent), _options(std::move(options)), _print(std::move(print)) {}

// The destructor body runs before the members are freed, so the listener is closed before the
// parts it routes to go away.
DevstackServer::~DevstackServer() { stop(); }

bool DevstackServer::start(QString *error) {
  _store = std::make_unique<ServiceStore>();
  // When the store cannot open, the message from open() is left in error and nothing listens.
  if (!_store->open(_options.dataDir, _options.reset, error)) return false;
  // Parented to this object, so Qt deletes it with the server; the same holds for the relay.
  _http = new HttpServer(this);
  HttpServer::Limits limits;
  limits.maxConnections = _options.maxConnections;
  limits.headMs = _options.requestHeadMs;
  limits.bodyMs = _options.requestBodyMs;
  _http->setLimits(limits);
  // With port 0 the system picks a free port.
  if (!_http->listen(QHostAddress::LocalHost, _options.port)) {
    *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                 .arg(_options.port)
                 .arg(_http->errorString());
    return false;
  }
  // Written back before any part is built, so every origin they derive, and the console lines,
  // carry the real port.
  _options.port = _http->port();
  _api = std::make_unique<ServiceApi>(*_store, _options, _print);
  _google = std::make_unique<GoogleSignIn>(*_store, _options);
  _studio = std::make_unique<StudioPage>(*_google, _options);
  _site = std::make_unique<ServiceWebSite>(_options);
  _doh = std::make_unique<DnsOverHttps>(_options);
  _content = std::make_unique<ContentHost>(_options);
  // The relay resolves tokens through the API, so _api must already exist; the lambda reads it at
  // call time.
  _relay = new Relay([this](const QByteArray &token) { return _api->userForToken(token); },
                     _options, _print, this);

  // Handlers go in only once every part they call exists.
  _http->setRequestHandler([this](const HttpRequest &r) { return route(r); });
  _http->setUpgradeHandler(
      [this](const HttpRequest &r, QTcpSocket *socket, const QByteArray &leftover) {
        return _relay->upgrade(r, socket, leftover);
      });
  _http->setObserver([this](const HttpRequest &r, int status) { logRequest(r, status); });
  return true;
}

void DevstackServer::stop() {
  if (_http) _http->close();
}

QStringList DevstackServer::siteLines() const {
  return {
      QStringLiteral("service API        %1").arg(_options.apiBase()),
      QStringLiteral("service web site   %1").arg(_options.serviceWebOrigin()),
      QStringLiteral("relay              %1  (/ws/<room>, phone page /r/<room>)")
          .arg(_options.loopbackOrigin()),
      QStringLiteral("studio page        %1").arg(_options.studioPage()),
      QStringLiteral("Google sign-in     %1/ServiceLogin").arg(_options.accountsOrigin()),
      QStringLiteral("Google account     %1").arg(_options.myAccountOrigin()),
      QStringLiteral("YouTube accounts   %1").arg(_options.youtubeAccountsOrigin()),
      QStringLiteral("DNS-over-HTTPS     %1/resolve  %1/dns-query").arg(_options.loopbackOrigin()),
  };
}

HttpResponse DevstackServer::route(const HttpRequest &request) {
  const QString &path = request.path;
  // Only the exact "/api" or the "/api/" prefix; "/apix" falls through to the host checks.
  if (path == QLatin1String("/api") || path.startsWith(QLatin1String("/api/")))
    return _api->handle(request);
  // These paths are served only by the upgrade handler; a plain request gets 426 with an upgrade
  // header naming websocket.
  if (path.startsWith(QLatin1String("/ws/")))
    return HttpResponse::text(426, "WebSocket only\n").setHeader("upgrade", "websocket");
  if (path.startsWith(QLatin1String("/r/"))) return _relay->phonePage(request);
  if (path == QLatin1String("/resolve") || path == QLatin1String("/dns-query"))
    return _doh->handle(request);
  if (path.startsWith(QLatin1String("/media/profile-photos/"))) return _api->photo(request);

  const QString &host = request.host;
  if (host == QLatin1String("vexal.localhost")) return _site->serviceSite(request);
  if (host == QLatin1String("gemini.localhost")) return _studio->handle(request);
  if (host == QLatin1String("accounts.localhost")) return _google->accounts(request);
  if (host == QLatin1String("myaccount.localhost")) return _google->myAccount(request);
  if (host == QLatin1String("accounts.youtube.localhost")) return _google->youtubeAccounts(request);
  if (host == ContentHost::host) return _content->media(request);
  if (host == ContentHost::pageHost) return _content->page(request);
  if (host == ContentHost::appHost) return _content->app(request);
  // A missing Host, the bare loopback address or "localhost" gets the index; any other *.localhost
  // name gets the outside page, and every other host 404.
  if (host.isEmpty() || host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"))
    return _site->index(request);
  if (host.endsWith(QLatin1String(".localhost"))) return _site->outside(request);
  return HttpResponse::text(404, "Unknown site\n");
}

void DevstackServer::logRequest(const HttpRequest &request, int status) {
  // Paths only: queries may hold a token, and room identifiers are shortened.
  QString path = request.path.left(200);
  // The slash after "/ws" or "/r" is found from index 1; a room id such as "/ws/abcdef0123" prints
  // as "/ws/abcdef…", while text that isRoomId rejects is kept whole.
  if (path.startsWith(QLatin1String("/ws/")) || path.startsWith(QLatin1String("/r/"))) {
    const qsizetype slash = path.indexOf(u'/', 1);
    const QString room = path.mid(slash + 1);
    if (Relay::isRoomId(room)) path = path.left(slash + 1) + room.left(6) + QStringLiteral("…");
  }
  // Control characters become '?', so each request stays on one console line.
  for (QChar &c : path)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'?';
  QString host = request.host.isEmpty() ? QStringLiteral("-") : request.host.left(64);
  for (QChar &c : host)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'?';
  _print(QStringLiteral("%1 %2 %3 %4")
             .arg(QString::fromLatin1(request.method.left(10)), host, path)
             .arg(status == 0 ? QStringLiteral("101") : QString::number(status)));
}
