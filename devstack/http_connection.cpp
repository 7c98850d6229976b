/*
 * Drives one client socket through three states: Head collects bytes until the blank line, Body
 * waits for the Content-Length bytes, and Closing drops further input while the answer drains.
 * Each readyRead appends to one buffer and calls process, which can answer several pipelined
 * requests in one pass before it waits again. Three timers bound a client: an idle timer restarted
 * on every read, a head clock measured from a head's first byte, and a body deadline started once
 * the head is read. Requests go to the server's dispatch or upgrade handler, and every outcome is
 * reported to its observer.
 */
#include "http_connection.h"

#include <QTcpSocket>

#include "http_server.h"

// The connection is a child of the socket, so it is destroyed together with the socket. The server
// deletes sockets on disconnect, and the destructor then gives back the server's connection slot.
HttpConnection::HttpConnection(QTcpSocket *socket, HttpServer *server)
    : QObject(socket), _socket(socket), _server(server) {
  _idle.setSingleShot(true);
  _idle.setInterval(server->limits().idleMs);
  connect(&_idle, &QTimer::timeout, this, &HttpConnection::onIdle);
  _bodyDeadline.setSingleShot(true);
  // Only a request still waiting for body bytes is cut; a late timeout after the body arrived or
  // the state moved on does nothing.
  connect(&_bodyDeadline, &QTimer::timeout, this, [this] {
    if (_state == State::Body) fail(408, "Request body not completed in time\n");
  });
  connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
  _request.peer = socket->peerAddress().toString().toLatin1();
  _idle.start();
  // Bytes that arrived before readyRead was connected would otherwise wait for the next signal.
  if (socket->bytesAvailable() > 0) onReadyRead();
}

HttpConnection::~HttpConnection() {
  if (_server && !_slotHandedOver) _server->connectionEnded();
}

void HttpConnection::onReadyRead() {
  // Once a close is decided, input is read and thrown away so it does not pile up in the socket.
  if (_state == State::Closing) {
    _socket->readAll();
    return;
  }
  // The head clock starts only when a head's first byte lands in an empty buffer.
  if (_state == State::Head && _buffer.isEmpty()) _headStarted.start();
  _buffer += _socket->readAll();
  _idle.start();
  // The head deadline is checked only when data arrives, so a client that sends nothing is left to
  // the idle timer.
  if (_state == State::Head && _headStarted.elapsed() > _server->limits().headMs &&
      _buffer.indexOf("\r\n\r\n") < 0)
    return fail(408, "Request head not completed in time\n");
  process();
}

void HttpConnection::process() {
  const auto &limits = _server->limits();
  // Loops so pipelined requests already in the buffer are answered in turn; an answer that closes
  // sets Closing and ends the loop.
  while (_state != State::Closing) {
    if (_state == State::Head) {
      const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
      if (headEnd < 0) {
        // Without a complete head, the buffer alone is limited: with maxHeadBytes 16384, a
        // 16385-byte buffer without a blank line gets 431.
        if (_buffer.size() > limits.maxHeadBytes) fail(431, "Request head too large\n");
        return;
      }
      // The head's four terminating bytes count against the limit too.
      if (headEnd + 4 > limits.maxHeadBytes) return fail(431, "Request head too large\n");
      if (!parseHead(headEnd)) return;
      _buffer.remove(0, headEnd + 4);
      if (_state == State::Closing) return;
      // The socket was handed to an upgrade handler (or refused): nothing more to read here.
      if (_request.headerHasToken("upgrade", "websocket")) {
        if (_request.method != "GET") return fail(400, "Upgrade needs GET\n");
        _state = State::Closing;
        // Bytes after the head belong to the upgraded protocol and go to the upgrade handler.
        const QByteArray leftover = _buffer;
        _buffer.clear();
        const std::optional<HttpResponse> refusal =
            _server->dispatchUpgrade(_request, _socket, leftover);
        if (refusal) {
          _server->observe(_request, refusal->status);
          answer(*refusal, true);
        } else {
          _server->observe(_request, 0);
          // An open WebSocket holds a connection as much as a request does.
          _slotHandedOver = true;
          // The slot is given back when the socket is destroyed, not when this object is.
          connect(_socket, &QObject::destroyed, _server.data(), &HttpServer::connectionEnded);
          _idle.stop();
          // This object stops reacting to the socket and deletes itself; the socket stays with the
          // handler that took it.
          disconnect(_socket, nullptr, this, nullptr);
          deleteLater();
        }
        return;
      }
      _state = State::Body;
      // The body deadline starts only while body bytes are still missing.
      if (_buffer.size() < _bodyLength) _bodyDeadline.start(limits.bodyMs);
    }
    if (_state == State::Body) {
      if (_buffer.size() < _bodyLength) {
        // The interim 100 Continue goes out at most once per request, and only while the body is
        // incomplete.
        if (_request.header("expect").toLower() == "100-continue" && !_continueSent) {
          _continueSent = true;
          _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return;
      }
      _bodyDeadline.stop();
      // Exactly Content-Length bytes form the body; with length 5 and a buffer of "helloGET /…",
      // "GET /…" stays for the next pass.
      _request.body = _buffer.left(_bodyLength);
      _buffer.remove(0, _bodyLength);
      finishRequest();
    }
  }
}

bool HttpConnection::parseHead(qsizetype headEnd) {
  const auto &limits = _server->limits();
  RequestHead head = readRequestHead(QByteArrayView(_buffer).first(headEnd), limits.maxHeaderCount,
                                     limits.maxBodyBytes);
  _request = std::move(head.request);
  _request.peer = _socket->peerAddress().toString().toLatin1();
  _bodyLength = head.bodyLength;
  _continueSent = false;
  // An oversized body gets a JSON error instead of plain text, and the parsed request is reported
  // with 413.
  if (head.status == 413) {
    HttpRequest refused = _request;
    _server->observe(refused, 413);
    _state = State::Closing;
    answer(HttpResponse::jsonError(413, QStringLiteral("Request body too large")), true);
    return false;
  }
  if (head.status) {
    fail(head.status, head.message);
    return false;
  }
  _closeAfter = head.closeAfter;
  return true;
}

void HttpConnection::finishRequest() {
  // The server is held by a QPointer; if it is gone, a default 200 with an empty body answers.
  const HttpResponse response = _server ? _server->dispatch(_request) : HttpResponse();
  if (_server) _server->observe(_request, response.status);
  // State goes back to Head before answering, so the next pipelined request is read unless answer
  // closes.
  _state = State::Head;
  answer(response, _closeAfter);
}

void HttpConnection::answer(const HttpResponse &response, bool close) {
  _bodyDeadline.stop();
  QByteArray out;
  // A HEAD answer leaves the body out but still reports its Content-Length.
  out.reserve(256 + (_request.method == "HEAD" ? 0 : response.body.size()));
  out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
         HttpResponse::reasonPhrase(response.status) + "\r\n";
  for (const auto &h : response.headers) out += h.first + ": " + h.second + "\r\n";
  out += "content-length: " + QByteArray::number(response.body.size()) + "\r\n";
  out += "x-content-type-options: nosniff\r\n";
  out += close ? "connection: close\r\n" : "connection: keep-alive\r\n";
  out += "\r\n";
  if (_request.method != "HEAD") out += response.body;
  _socket->write(out);
  if (close) {
    _state = State::Closing;
    _idle.stop();
    _socket->disconnectFromHost();
  }
}

void HttpConnection::fail(int status, const QByteArray &message) {
  _state = State::Closing;
  HttpRequest bad = _request;
  // A request refused before its method was read is reported with method "?".
  if (bad.method.isEmpty()) bad.method = "?";
  if (_server) _server->observe(bad, status);
  answer(HttpResponse::text(status, message), true);
}

void HttpConnection::onIdle() {
  // A half-received request gets 408; a connection idle between requests closes silently.
  if (_state == State::Body || (_state == State::Head && !_buffer.isEmpty())) {
    fail(408, "Request not completed in time\n");
    return;
  }
  _state = State::Closing;
  _socket->disconnectFromHost();
}
