#pragma once

#include "screens/webapp/doh_policy.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class QTcpServer;
class QTcpSocket;

namespace webapp {

class DohResolver;

// A web proxy on loopback that the browser engine uses while the name-resolution fallback is on.
// The engine hands it every connection to a host off this machine: a CONNECT tunnel for https,
// so the engine keeps its own TLS session and checks the real host's certificate, and the
// absolute address for plain http. The relay only decides where to connect: a host that the
// system resolver knows goes to the system's address, any other host to the address that
// DNS-over-HTTPS gives (when the policy admits it). Addresses, origins and cookies stay the
// engine's own, so documents, their resources and cross-origin requests load as they would
// without the relay.
//
// The engine reads its proxy from the application proxy (see install()). Names of this machine
// never reach the relay: the engine and Qt Network both go to loopback directly.
class DnsProxy : public QObject {
  Q_OBJECT
 public:
  struct Limits {
    std::chrono::milliseconds head{10000};  // for a request head to arrive
    // The system resolver may be slow and still right: only no answer within this counts as
    // unknown, and only then is DNS-over-HTTPS asked.
    std::chrono::milliseconds systemLookup{10000};
    std::chrono::milliseconds dohTimeout{5000};  // per DNS-over-HTTPS provider
    std::chrono::milliseconds connect{15000};    // for the host to accept the connection
    std::chrono::milliseconds idle{300000};      // a connection that moved nothing this long ends
    std::chrono::milliseconds grace{30000};      // serving on after retire(), see there
    int maxConnections = 64;                     // more at once are turned away
  };

  DnsProxy(QStringList dohProviders, DohPolicy policy, Limits limits, QObject *parent = nullptr);
  ~DnsProxy() override;

  bool listen();
  quint16 port() const;
  bool listening() const;
  QString errorString() const;

  // Makes the relay the application proxy. The engine takes a new proxy up on its next request
  // and only uses it from the request after that one.
  void install();
  // Gives the application proxy back to whoever had it before. For the same reason as above the
  // engine still comes here with its next request, whenever that is, and tunnels opened before
  // must not break. So the relay serves on, but only as a plain relay (no DNS-over-HTTPS: the
  // fallback that wanted it is gone), until `grace` has passed and the engine has come at least
  // once more; then it stops listening and deletes itself when its last connection has ended. It
  // no longer belongs to its parent.
  void retire();

  // Clients connected and not finished with.
  int openConnections() const { return _open; }
  // Every socket still held, towards the engine and towards hosts.
  int openSockets() const;
  // DNS-over-HTTPS answers of this relay; a host whose resolution failed holds nothing.
  const QHash<QString, std::optional<QString>> &dohCache() const { return _dohCache; }

  // Index of the first CR LF CR LF in `bytes`, or -1. Bare line feeds do not end a header block.
  static qsizetype _findHeaderEnd(const QByteArray &bytes);

 signals:
  // A client came: once this fires after install(), the engine uses the relay.
  void connectionAccepted();

 private:
  void onNewConnection();
  void connectionEnded();
  void endWhenLetGo();
  void uninstall();
  QCoro::Task<> serve(QTcpSocket *client);
  QCoro::Task<std::optional<QString>> addressFor(QString host, QByteArray method);

  QStringList _providers;
  DohPolicy _policy;
  Limits _limits;
  DohResolver *_doh;
  QTcpServer *_server;
  int _open = 0;
  bool _retired = false;
  bool _graceOver = false;
  int _acceptedSinceRetired = 0;
  QHash<QString, std::optional<QString>> _dohCache;
};

}  // namespace webapp
