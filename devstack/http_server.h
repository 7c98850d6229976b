#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <optional>

#include "http_request.h"
#include "http_response.h"

class QTcpSocket;

// A small HTTP/1.1 server on QTcpServer with bounded request parsing and keep-alive. WebSocket
// upgrade requests go to their own handler, which may refuse them with an ordinary answer (the
// relay's 403/404/409) or take the socket over.
class HttpServer : public QObject {
  Q_OBJECT

 public:
  struct Limits {
    qsizetype maxHeadBytes = 16 * 1024;
    int maxHeaderCount = 100;
    qsizetype maxBodyBytes = 6 * 1024 * 1024 + 256 * 1024;
    int idleMs = 30'000;
    // A request head must be complete this long after its first byte (slow senders are cut).
    int headMs = 10'000;
    // The whole body must be there this long after the head (a trickled body is cut).
    int bodyMs = 60'000;
    int maxConnections = 1024;
  };
  using RequestHandler = std::function<HttpResponse(const HttpRequest &)>;
  // Answers a refusal, or nothing when it took the socket; `leftover` holds bytes that followed
  // the request head.
  using UpgradeHandler = std::function<std::optional<HttpResponse>(
      const HttpRequest &, QTcpSocket *, const QByteArray &leftover)>;
  // Told about every answered request (status 0: the socket was taken over).
  using Observer = std::function<void(const HttpRequest &, int status)>;

  explicit HttpServer(QObject *parent = nullptr);

  bool listen(const QHostAddress &address, quint16 port);
  quint16 port() const;
  QString errorString() const;
  void close();

  void setLimits(const Limits &limits) { _limits = limits; }
  const Limits &limits() const { return _limits; }
  void setRequestHandler(RequestHandler handler) { _onRequest = std::move(handler); }
  void setUpgradeHandler(UpgradeHandler handler) { _onUpgrade = std::move(handler); }
  void setObserver(Observer observer) { _observer = std::move(observer); }

  // Used by HttpConnection.
  HttpResponse dispatch(const HttpRequest &request);
  std::optional<HttpResponse> dispatchUpgrade(const HttpRequest &request, QTcpSocket *socket,
                                              const QByteArray &leftover);
  void observe(const HttpRequest &request, int status);
  void connectionEnded() { --_connections; }

 private:
  void onNewConnection();

  QTcpServer _server;
  Limits _limits;
  RequestHandler _onRequest;
  UpgradeHandler _onUpgrade;
  Observer _observer;
  int _connections = 0;
};
