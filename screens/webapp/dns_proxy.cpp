/*
 * A local HTTP proxy that the browser engine is pointed at. It resolves each requested host with
 * the system resolver, falls back to DNS-over-HTTPS when that fails, connects to the address
 * directly and relays the bytes. A process-wide registry stacks relays as the application proxy,
 * the latest on top, and restores the earlier proxy when the last one goes. Each accepted socket
 * runs its own serve coroutine: read and police the request head, resolve, connect, then pump both
 * ways with back-pressure until a side ends or goes quiet; a Cleanup guard closes both sockets and
 * calls connectionEnded. A retired relay is uninstalled and kept alive, and is deleted only after
 * its grace period, once a client has connected since retiring and every connection has ended.
 */
#include "screens/webapp/dns_proxy.h"

#include "platform/console.h"
#include "platform/wakeup.h"
#include "screens/webapp/doh_resolver.h"
#include "screens/webapp/host_lookup.h"
#include "screens/webapp/proxy_request.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace webapp {

namespace {

using namespace std::chrono_literals;

// The engine's request heads are small; anything larger is not a client of ours.
constexpr qsizetype kMaxRequestHead = 64 * 1024;
// What one direction holds in memory before it stops reading and lets TCP push back.
constexpr qint64 kHighWater = 256 * 1024;
// A refusal is written and the socket closed; this long for the words to leave.
constexpr auto kFlushLimit = 5s;

// The relays in use, latest last, and the application proxy from before the first of them.
struct Installed {
  // Kept in install order: the last live entry is the relay set as the application proxy.
  QList<QPointer<DnsProxy>> relays;
  // Captured only when the list goes from empty to one relay, so stacked installs keep the proxy
  // to restore at the end.
  QNetworkProxy before;
};

// A function-local static: one registry for every relay in the process.
Installed &installed() {
  static Installed state;
  return state;
}

// Points at the loopback port chosen in listen().
QNetworkProxy proxyOf(const DnsProxy &relay) {
  return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), relay.port());
}

// The relay's own answer with an empty body; for example 403 gives "HTTP/1.1 403 Forbidden", then
// "Content-Length: 0" and "Connection: close".
QByteArray statusHead(int status, const char *reason) {
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Only the statuses the relay produces get their phrases; any other status gets "Error".
const char *reasonOf(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 411:
      return "Length Required";
    case 431:
      return "Request Header Fields Too Large";
    case 502:
      return "Bad Gateway";
    default:
      return "Error";
  }
}

}  // namespace

DnsProxy::DnsProxy(QStringList dohProviders, DohPolicy policy, Limits limits, QObject *parent)
    : QObject(parent),
      _providers(std::move(dohProviders)),
      _policy(policy),
      _limits(limits),
      _doh(new DohResolver(_providers, policy, this)),
      _server(new QTcpServer(this)) {
  _doh->setProviderTimeout(_limits.dohTimeout);
  // The kernel's queue is not ours to count; the relay turns extra clients away itself.
  connect(_server, &QTcpServer::newConnection, this, &DnsProxy::onNewConnection);
}

DnsProxy::~DnsProxy() { uninstall(); }

// The server bypasses the application proxy, which install() points at this very relay; port 0
// lets the system pick a free loopback port.
bool DnsProxy::listen() {
  _server->setProxy(QNetworkProxy::NoProxy);
  return _server->listen(QHostAddress::LocalHost, 0);
}

quint16 DnsProxy::port() const { return _server->serverPort(); }

bool DnsProxy::listening() const { return _server->isListening(); }

QString DnsProxy::errorString() const { return _server->errorString(); }

// Counts socket children: accepted clients and upstreams, including aborted ones still waiting for
// deleteLater.
int DnsProxy::openSockets() const { return int(findChildren<QTcpSocket *>().size()); }

void DnsProxy::install() {
  Installed &state = installed();
  // Destroyed relays are purged first, so they are never counted as live or set as the proxy.
  state.relays.removeAll(nullptr);
  if (state.relays.contains(this)) return;
  if (state.relays.isEmpty()) state.before = QNetworkProxy::applicationProxy();
  state.relays.append(this);
  QNetworkProxy::setApplicationProxy(proxyOf(*this));
}

// Example: install A, install B, uninstall A leaves B as the proxy; uninstall B then restores the
// proxy from before A.
void DnsProxy::uninstall() {
  Installed &state = installed();
  if (!state.relays.removeOne(this)) return;
  state.relays.removeAll(nullptr);
  QNetworkProxy::setApplicationProxy(state.relays.isEmpty() ? state.before
                                                            : proxyOf(*state.relays.last()));
}

void DnsProxy::retire() {
  // Only the first call starts the grace timer.
  if (_retired) return;
  _retired = true;
  uninstall();
  // Deleted with the application at the latest, never with the screen that made it.
  setParent(QCoreApplication::instance());
  // The timer is a child of this relay, so it cannot fire after the relay is deleted.
  QTimer::singleShot(_limits.grace, this, [this] {
    _graceOver = true;
    endWhenLetGo();
  });
}

void DnsProxy::endWhenLetGo() {
  // If no client has connected since retiring, the relay stays until the application deletes it;
  // otherwise the server closes and deletion waits for the last open connection.
  if (!_graceOver || _acceptedSinceRetired == 0) return;
  _server->close();
  if (_open == 0) deleteLater();
}

void DnsProxy::connectionEnded() {
  --_open;
  endWhenLetGo();
}

// Returns -1 when the head is incomplete; otherwise the body starts four bytes past the index.
qsizetype DnsProxy::_findHeaderEnd(const QByteArray &bytes) { return bytes.indexOf("\r\n\r\n"); }

void DnsProxy::onNewConnection() {
  // Drains every pending connection; extras over maxConnections are aborted at once and never
  // counted as open.
  while (QTcpSocket *socket = _server->nextPendingConnection()) {
    socket->setParent(this);
    if (_open >= _limits.maxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++_open;
    if (_retired) ++_acceptedSinceRetired;
    emit connectionAccepted();
    serve(socket);
  }
}

QCoro::Task<std::optional<QString>> DnsProxy::addressFor(QString host, QByteArray method) {
  QPointer<DnsProxy> self(this);
  const HostLookup system = co_await HostLookup::run(host, _limits.systemLookup);
  if (!self) co_return std::nullopt;
  // The system resolver is always asked first; a retired relay never falls back to DNS-over-HTTPS.
  if (system.resolved || _retired) {
    if (!system.resolved) co_return std::nullopt;
    co_return system.address;
  }

  std::optional<QString> address;
  // Only successful DoH answers are reused: a cached failure is asked again and overwritten.
  if (const auto it = _dohCache.constFind(host); it != _dohCache.cend() && it->has_value()) {
    address = *it;
  } else {
    address = co_await _doh->resolve(host);
    if (!self) co_return std::nullopt;
    _dohCache.insert(host, address);
  }
  if (address)
    console::line(QStringLiteral("[DNS Proxy] Proxying %1 %2 via IP %3")
                      .arg(QString::fromLatin1(method), host, *address));
  co_return address;
}

QCoro::Task<> DnsProxy::serve(QTcpSocket *rawClient) {
  QPointer<DnsProxy> self(this);
  QPointer<QTcpSocket> client(rawClient);
  QPointer<QTcpSocket> upstream;
  // One Wakeup receives every watched signal of both sockets, so any socket event wakes the wait
  // in progress.
  auto wake = std::make_shared<Wakeup>();
  auto watch = [&wake](QTcpSocket *s) {
    QObject::connect(s, &QTcpSocket::readyRead, wake.get(), &Wakeup::fired);
    QObject::connect(s, &QTcpSocket::bytesWritten, wake.get(), &Wakeup::fired);
    QObject::connect(s, &QTcpSocket::connected, wake.get(), &Wakeup::fired);
    QObject::connect(s, &QTcpSocket::disconnected, wake.get(), &Wakeup::fired);
    QObject::connect(s, &QTcpSocket::errorOccurred, wake.get(), &Wakeup::fired);
    QObject::connect(s, &QObject::destroyed, wake.get(), &Wakeup::fired);
  };
  watch(rawClient);

  // Whatever way this ends, both sockets go and the connection is counted out.
  struct Cleanup {
    QPointer<DnsProxy> &self;
    QPointer<QTcpSocket> &client;
    QPointer<QTcpSocket> &upstream;
    ~Cleanup() {
      for (QTcpSocket *s : {client.data(), upstream.data()}) {
        if (!s) continue;
        s->abort();
        s->deleteLater();
      }
      if (self) self->connectionEnded();
    }
  } cleanup{self, client, upstream};

  // Answers the client with a status of the relay's own and lets the words leave.
  auto refuse = [&](int status) -> QCoro::Task<> {
    if (!client) co_return;
    client->write(statusHead(status, reasonOf(status)));
    // disconnectFromHost closes only after the queued reply is written; the wait gives that up to
    // kFlushLimit.
    client->disconnectFromHost();
    std::function<bool()> closed = [&client] {
      return !client || client->state() == QAbstractSocket::UnconnectedState;
    };
    co_await waitUntil(wake, closed, kFlushLimit);
  };

  QByteArray head;
  bool oversized = false;
  std::function<bool()> headReady = [&] {
    if (!client) return true;
    // Never reads past one byte over kMaxRequestHead, so a head with no blank line within 64 KiB
    // ends with oversized set and gets 431.
    head += client->read(kMaxRequestHead + 1 - head.size());
    oversized = head.size() > kMaxRequestHead;
    return oversized || _findHeaderEnd(head) >= 0 ||
           client->state() != QAbstractSocket::ConnectedState;
  };
  co_await waitUntil(wake, headReady, _limits.head);
  if (!self || !client) co_return;
  const qsizetype end = _findHeaderEnd(head);
  // A head that never completed, through timeout or a client that left, gets no answer unless it
  // was oversized.
  if (end < 0) {
    if (oversized) co_await refuse(431);
    co_return;
  }
  ProxyRequest request = readProxyRequest(head.left(end));
  // Bytes read past the head, such as the body's start or a tunnel's first data, are forwarded
  // once upstream connects.
  QByteArray early = head.mid(end + 4);
  if (!request.refusal && !_policy.admitsPort(request.host, request.port)) {
    console::line(QStringLiteral("[DNS Proxy] Refused %1 %2:%3: web ports only")
                      .arg(QString::fromLatin1(request.method), request.host)
                      .arg(request.port));
    request.refusal = 403;
  }
  if (request.refusal) {
    co_await refuse(request.refusal);
    co_return;
  }

  const std::optional<QString> address = co_await addressFor(request.host, request.method);
  if (!self || !client) co_return;
  auto failed = [&](const QString &why) -> QCoro::Task<> {
    console::line(
        QStringLiteral("[DNS Proxy] Error proxying request to %1: %2").arg(request.host, why));
    // A tunnel that cannot be opened is the engine's "tunnel failed"; a plain request that gets
    // no response at all is its "empty response". Either tells the screen the host was not
    // reached, where a status page of the relay's own would be shown as if the host had sent it.
    if (request.tunnel) {
      co_await refuse(502);
    } else if (client) {
      client->abort();
    }
  };
  if (!address) {
    co_await failed(QStringLiteral("the name resolves neither way"));
    co_return;
  }

  upstream = new QTcpSocket(this);
  // Connects straight to the address, never through the application proxy, which points back at
  // this relay.
  upstream->setProxy(QNetworkProxy::NoProxy);
  // Capped read buffers make an unread socket stop accepting, so TCP pushes back on the sender.
  upstream->setReadBufferSize(kHighWater);
  client->setReadBufferSize(kHighWater);
  watch(upstream);
  upstream->connectToHost(*address, request.port);
  std::function<bool()> settled = [&upstream] {
    return !upstream || upstream->state() == QAbstractSocket::ConnectedState ||
           upstream->state() == QAbstractSocket::UnconnectedState;
  };
  const bool inTime = co_await waitUntil(wake, settled, _limits.connect);
  if (!self || !client) co_return;
  if (!upstream || upstream->state() != QAbstractSocket::ConnectedState) {
    const QString why = !inTime ? QStringLiteral("connection timed out")
                                : (upstream ? upstream->errorString() : QStringLiteral("closed"));
    co_await failed(why);
    co_return;
  }

  // From here on bytes only move. A plain request may carry its declared body and nothing after.
  qint64 bodyLeft = -1;
  if (request.tunnel) {
    client->write("HTTP/1.1 200 Connection Established\r\n\r\n");
  } else {
    upstream->write(request.upstreamHead);
    // A negative bodyLeft, as for tunnels, means no limit on what the client may send.
    bodyLeft = request.bodyLength;
  }
  bool overrun = false;
  auto forward = [&](QTcpSocket *from, QTcpSocket *to, QByteArray bytes) {
    if (from == client && bodyLeft >= 0) {
      // Example: with 10 body bytes left, a 12-byte read sets overrun and none of it is written;
      // the pump then ends the connection.
      if (bytes.size() > bodyLeft) {
        overrun = true;
        return;
      }
      bodyLeft -= bytes.size();
    }
    to->write(bytes);
  };
  if (!early.isEmpty()) forward(client, upstream, early);

  QElapsedTimer quiet;
  quiet.start();
  bool clientDone = false;
  std::function<bool()> pump = [&] {
    if (!client || !upstream) return true;
    bool moved = false;
    for (auto [from, to] :
         {std::pair{client.data(), upstream.data()}, std::pair{upstream.data(), client.data()}}) {
      // At most kHighWater bytes per direction per wake, and only while the receiver's write queue
      // is below kHighWater.
      if (from->bytesAvailable() > 0 && to->bytesToWrite() < kHighWater) {
        forward(from, to, from->read(kHighWater));
        moved = true;
      }
    }
    if (moved) quiet.restart();
    if (overrun) return true;
    const auto gone = [](QTcpSocket *s) {
      // A socket counts as gone only once it is disconnected with nothing left to read, so data
      // sent before a close is still forwarded.
      return s->state() != QAbstractSocket::ConnectedState && s->bytesAvailable() == 0;
    };
    clientDone = gone(client);
    return clientDone || gone(upstream) || quiet.hasExpired(_limits.idle.count());
  };
  while (true) {
    std::function<bool()> ended = pump;
    const bool done = co_await waitUntil(wake, ended, _limits.idle);
    if (!self || !client || !upstream) co_return;
    // A wait that times out while traffic moved recently loops again; only the end condition or a
    // full idle stretch with no bytes either way stops it.
    if (done || quiet.hasExpired(_limits.idle.count())) break;
  }
  // The host finished: what it sent still reaches the engine before the connection closes.
  if (!clientDone && !overrun && upstream->state() != QAbstractSocket::ConnectedState) {
    client->disconnectFromHost();
    std::function<bool()> flushed = [&client] {
      return !client || client->state() == QAbstractSocket::UnconnectedState;
    };
    co_await waitUntil(wake, flushed, kFlushLimit);
  }
}

}  // namespace webapp
