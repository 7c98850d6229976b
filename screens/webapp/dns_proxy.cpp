#include "screens/webapp/dns_proxy.h"

#include "platform/console.h"
#include "screens/webapp/dns_fallback.h"
#include "screens/webapp/doh_resolver.h"
#include "screens/webapp/host_lookup.h"
#include "platform/wakeup.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace webapp {

namespace {

using namespace std::chrono_literals;

// The engine's request to the relay is a head only; anything larger is not ours.
constexpr qsizetype kMaxRequestHead = 64 * 1024;
constexpr auto kRequestHeadLimit = 10s;
// What one carried response may take: the connection, the TLS handshake, the whole response.
constexpr auto kConnectLimit = 15s;
constexpr auto kResponseLimit = 60s;
constexpr qsizetype kMaxResponse = 32 * 1024 * 1024;
// At most this many requests are carried at once; more are sent back to the engine.
constexpr int kMaxConnections = 32;

// Header text that may not break the head it is written into.
QByteArray headerSafe(const QString &text) {
  QByteArray out = text.toLatin1();
  out.replace('\r', ' ').replace('\n', ' ');
  return out;
}

QByteArray redirectBack(const QUrl &url) {
  return "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + url.toEncoded() +
         "\r\nCache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

QByteArray responseBytes(const ProxiedResponse &r) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + headerSafe(r.reason) + "\r\n";
  for (const auto &[name, value] : r.headers) {
    // One response per connection: the relay closes it, whatever the host said.
    if (name == QLatin1String("connection") || name == QLatin1String("keep-alive")) continue;
    out += headerSafe(name) + ": " + headerSafe(value) + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  out += r.body;
  return out;
}

}  // namespace

DnsProxy::DnsProxy(DohResolver *doh, std::chrono::milliseconds systemLookupTimeout, QObject *parent)
    : QObject(parent),
      _doh(doh),
      _systemLookupTimeout(systemLookupTimeout),
      _server(new QTcpServer(this)) {
  // The relay addresses carry a secret so that no other program on the machine can use the relay.
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  _token = QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
  _server->setMaxPendingConnections(kMaxConnections);
  connect(_server, &QTcpServer::newConnection, this, &DnsProxy::onNewConnection);
}

DnsProxy::~DnsProxy() = default;

bool DnsProxy::listen() {
  _server->setProxy(QNetworkProxy::NoProxy);
  return _server->listen(QHostAddress::LocalHost, 0);
}

QString DnsProxy::errorString() const { return _server->errorString(); }

QUrl DnsProxy::relayUrlFor(const QUrl &original) const {
  if (!_server->isListening()) return {};
  QUrl relay;
  relay.setScheme(QStringLiteral("http"));
  relay.setHost(QStringLiteral("127.0.0.1"));
  relay.setPort(_server->serverPort());
  relay.setPath(QStringLiteral("/%1/%2").arg(
      QString::fromLatin1(_token),
      QString::fromLatin1(original.toEncoded().toBase64(QByteArray::Base64UrlEncoding |
                                                        QByteArray::OmitTrailingEquals))));
  return relay;
}

bool DnsProxy::takePassThrough(const QUrl &url) {
  const auto it = _passThrough.find(url);
  if (it == _passThrough.end()) return false;
  if (--*it <= 0) _passThrough.erase(it);
  return true;
}

void DnsProxy::onNewConnection() {
  while (QTcpSocket *socket = _server->nextPendingConnection()) {
    if (findChildren<QTcpSocket *>().size() > kMaxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setParent(this);
    serve(socket);
  }
}

QCoro::Task<> DnsProxy::serve(QTcpSocket *raw) {
  QPointer<DnsProxy> self(this);
  QPointer<QTcpSocket> socket(raw);
  auto wake = std::make_shared<Wakeup>();
  connect(raw, &QTcpSocket::readyRead, wake.get(), &Wakeup::fired);
  connect(raw, &QTcpSocket::disconnected, wake.get(), &Wakeup::fired);
  connect(raw, &QObject::destroyed, wake.get(), &Wakeup::fired);

  QByteArray head;
  std::function<bool()> headReady = [&] {
    if (!socket) return true;
    head += socket->readAll();
    return ProxiedResponse::_findHeaderEnd(head) >= 0 || head.size() > kMaxRequestHead ||
           socket->state() != QAbstractSocket::ConnectedState;
  };
  co_await waitUntil(wake, headReady, kRequestHeadLimit);
  if (!self || !socket) co_return;
  const qsizetype end = ProxiedResponse::_findHeaderEnd(head);
  if (end < 0) {
    socket->abort();
    socket->deleteLater();
    co_return;
  }

  const QList<QByteArray> lines = head.left(end).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  ProxyRequest request;
  request.method = requestLine.value(0);
  const QByteArray target = requestLine.value(1);
  const QByteArray prefix = '/' + _token + '/';
  if (target.startsWith(prefix)) {
    request.url = QUrl::fromEncoded(
        QByteArray::fromBase64(target.mid(prefix.size()), QByteArray::Base64UrlEncoding),
        QUrl::StrictMode);
  }
  const QString scheme = request.url.scheme();
  if (!request.url.isValid() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      !DnsFallback::_isProblematicDomain(request.url.host()) ||
      (request.method != "GET" && request.method != "HEAD")) {
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    co_return;
  }
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon < 1) continue;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray lower = name.toLower();
    // The engine addressed the relay: its cookies and origin checks belong to the relay's
    // address, not to the host, and must not travel there.
    if (lower == "cookie" || lower == "origin" || lower == "accept") continue;
    request.headers.append({name, line.mid(colon + 1).trimmed()});
  }

  const QUrl original = request.url;
  const std::optional<ProxiedResponse> response = co_await _proxyRequestViaDoh(request);
  if (!self || !socket) co_return;
  if (response) {
    socket->write(responseBytes(*response));
  } else {
    _passThrough[original] += 1;
    socket->write(redirectBack(original));
  }
  socket->disconnectFromHost();
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

QCoro::Task<std::optional<ProxiedResponse>> DnsProxy::_proxyRequestViaDoh(ProxyRequest request) {
  QPointer<DnsProxy> self(this);
  const QString host = request.url.host();
  if (!DnsFallback::_isProblematicDomain(host)) co_return std::nullopt;

  const HostLookup system = co_await HostLookup::run(host, _systemLookupTimeout);
  if (!self || system.resolved) co_return std::nullopt;

  std::optional<QString> address;
  if (const auto it = _dohCache.constFind(host); it != _dohCache.cend() && it->has_value()) {
    address = *it;
  } else {
    address = co_await _doh->resolve(host);
    if (!self) co_return std::nullopt;
    _dohCache.insert(host, address);
  }
  if (!address) co_return std::nullopt;

  const QByteArray method = request.method.isEmpty() ? QByteArray("GET") : request.method;
  console::line(QStringLiteral("[DNS Proxy] Proxying %1 %2 via IP %3")
                    .arg(QString::fromLatin1(method), host, *address));

  const bool tls = request.url.scheme() == QLatin1String("https");
  const quint16 port = quint16(request.url.port(tls ? 443 : 80));
  QByteArray target = request.url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (request.url.hasQuery()) target += '?' + request.url.query(QUrl::FullyEncoded).toLatin1();

  QByteArray head = method + ' ' + target + " HTTP/1.1\r\n";
  head += "Host: " + request.url.host(QUrl::FullyEncoded).toLatin1();
  if (request.url.port() > 0) head += ':' + QByteArray::number(request.url.port());
  head += "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n";
  for (const auto &[name, value] : request.headers) {
    const QByteArray lower = name.toLower();
    if (lower == "host" || lower == "accept-encoding" || lower == "connection") continue;
    head += name + ": " + value + "\r\n";
  }
  head += "\r\n";

  QString error;
  const std::optional<QByteArray> raw = co_await exchange(*address, port, tls, host, head, &error);
  if (!self) co_return std::nullopt;
  auto failed = [&](const QString &why) {
    console::line(QStringLiteral("[DNS Proxy] Error proxying request to %1: %2").arg(host, why));
    return std::optional<ProxiedResponse>{};
  };
  if (!raw) co_return failed(error);
  if (raw->isEmpty()) co_return std::nullopt;
  std::optional<ProxiedResponse> response = ProxiedResponse::parse(*raw);
  if (!response) co_return failed(QStringLiteral("no end of the response head"));
  if (response->isRedirect()) {
    console::line(QStringLiteral("[DNS Proxy] Redirect %1 -> %2")
                      .arg(response->status)
                      .arg(console::safeUrl(QUrl(response->header(QStringLiteral("location"))))));
    co_return std::nullopt;
  }
  console::line(QStringLiteral("[DNS Proxy] Response: %1 %2 (%3 bytes, %4)")
                    .arg(response->status)
                    .arg(response->reason)
                    .arg(response->body.size())
                    .arg(response->mimeType));
  co_return response;
}

QCoro::Task<std::optional<QByteArray>> DnsProxy::exchange(QString address, quint16 port, bool tls,
                                                          QString host, QByteArray head,
                                                          QString *error) {
  QPointer<DnsProxy> self(this);
  auto socket = std::make_unique<QSslSocket>();
  socket->setProxy(QNetworkProxy::NoProxy);
  auto wake = std::make_shared<Wakeup>();
  QSslSocket *s = socket.get();
  connect(s, &QSslSocket::connected, wake.get(), &Wakeup::fired);
  connect(s, &QSslSocket::encrypted, wake.get(), &Wakeup::fired);
  connect(s, &QSslSocket::readyRead, wake.get(), &Wakeup::fired);
  connect(s, &QSslSocket::disconnected, wake.get(), &Wakeup::fired);
  connect(s, &QSslSocket::errorOccurred, wake.get(), &Wakeup::fired);

  if (tls) {
    // The address came from DNS-over-HTTPS; the certificate must still name the host itself.
    s->connectToHostEncrypted(address, port, host);
  } else {
    s->connectToHost(address, port);
  }
  std::function<bool()> open = [s, tls] {
    return (tls ? s->isEncrypted() : s->state() == QAbstractSocket::ConnectedState) ||
           s->state() == QAbstractSocket::UnconnectedState;
  };
  const bool settled = co_await waitUntil(wake, open, kConnectLimit);
  if (!self) co_return std::nullopt;
  if (!settled || s->state() != QAbstractSocket::ConnectedState || (tls && !s->isEncrypted())) {
    *error = settled ? s->errorString() : QStringLiteral("connection timed out");
    co_return std::nullopt;
  }

  s->write(head);
  s->flush();
  QByteArray raw;
  bool tooLarge = false;
  std::function<bool()> ended = [s, &raw, &tooLarge] {
    raw += s->readAll();
    if (raw.size() > kMaxResponse) tooLarge = true;
    return tooLarge || s->state() == QAbstractSocket::UnconnectedState;
  };
  const bool done = co_await waitUntil(wake, ended, kResponseLimit);
  if (!self) co_return std::nullopt;
  raw += s->readAll();
  s->abort();
  if (tooLarge) {
    *error = QStringLiteral("response too large");
    co_return std::nullopt;
  }
  if (!done) {
    *error = QStringLiteral("response timed out");
    co_return std::nullopt;
  }
  co_return raw;
}

}  // namespace webapp
