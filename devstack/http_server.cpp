/*
 * Accepts TCP connections, caps how many are open at once, and hands each to an HttpConnection.
 * That connection calls back into dispatch, dispatchUpgrade, observe and connectionEnded. The
 * handlers and observer are set from outside.
 */
#include "http_server.h"

#include <QTcpSocket>

#include "http_connection.h"

HttpServer::HttpServer(QObject *parent) : QObject(parent) {
  connect(&_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port) {
  return _server.listen(address, port);
}

quint16 HttpServer::port() const { return _server.serverPort(); }

QString HttpServer::errorString() const { return _server.errorString(); }

void HttpServer::close() { _server.close(); }

void HttpServer::onNewConnection() {
  while (QTcpSocket *socket = _server.nextPendingConnection()) {
    // The server owns each socket, and each socket deletes itself on disconnect, which also
    // destroys its HttpConnection.
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Over the cap, a fixed 503 is written without reading the request, and the socket is not
    // counted.
    if (_connections >= _limits.maxConnections) {
      socket->write(
          "HTTP/1.1 503 Service Unavailable\r\ncontent-length: 0\r\nconnection: close\r\n\r\n");
      socket->disconnectFromHost();
      continue;
    }
    ++_connections;
    // The connection parents itself to the socket, so it needs no owner here.
    new HttpConnection(socket, this);
  }
}

HttpResponse HttpServer::dispatch(const HttpRequest &request) {
  if (!_onRequest) return HttpResponse::text(404, "Not found\n");
  return _onRequest(request);
}

std::optional<HttpResponse> HttpServer::dispatchUpgrade(const HttpRequest &request,
                                                        QTcpSocket *socket,
                                                        const QByteArray &leftover) {
  // Without an upgrade handler, upgrades are refused like unknown paths.
  if (!_onUpgrade) return HttpResponse::text(404, "Not found\n");
  return _onUpgrade(request, socket, leftover);
}

void HttpServer::observe(const HttpRequest &request, int status) {
  if (_observer) _observer(request, status);
}
