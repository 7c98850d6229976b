#pragma once

#include "screens/webapp/proxied_response.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class QTcpServer;
class QTcpSocket;

namespace webapp {

class DohResolver;

// A request of the page that the proxy carries: no body travels with it.
struct ProxyRequest {
  QByteArray method;
  QUrl url;
  QList<QPair<QByteArray, QByteArray>> headers;
};

// Carries the page's requests to problem hosts that the system resolver cannot find: the host is
// resolved over DNS-over-HTTPS and the request made over the proxy's own connection, with TLS
// verified for the real host name. The browser view reaches it through a relay address on
// loopback (the view's request interceptor points the resource there); the relay answers with the
// host's response, or sends the engine back to the original address when the proxy cannot help.
class DnsProxy : public QObject {
  Q_OBJECT
 public:
  DnsProxy(DohResolver *doh, std::chrono::milliseconds systemLookupTimeout,
           QObject *parent = nullptr);
  ~DnsProxy() override;

  bool listen();
  QString errorString() const;

  // The relay address that carries `original`; invalid while the relay does not listen.
  QUrl relayUrlFor(const QUrl &original) const;
  // Whether `url` was sent back to the engine to load itself; the permission is used up.
  bool takePassThrough(const QUrl &url);

  // The host's response to `request`, or none when the engine should load it itself.
  QCoro::Task<std::optional<ProxiedResponse>> _proxyRequestViaDoh(ProxyRequest request);

  const QHash<QString, std::optional<QString>> &dohCache() const { return _dohCache; }

 private:
  void onNewConnection();
  QCoro::Task<> serve(QTcpSocket *socket);
  QCoro::Task<std::optional<QByteArray>> exchange(QString address, quint16 port, bool tls,
                                                  QString host, QByteArray head, QString *error);

  DohResolver *_doh;
  std::chrono::milliseconds _systemLookupTimeout;
  QTcpServer *_server;
  QByteArray _token;
  QHash<QString, std::optional<QString>> _dohCache;
  QHash<QUrl, int> _passThrough;
};

}  // namespace webapp
