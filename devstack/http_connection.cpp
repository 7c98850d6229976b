#include "http_connection.h"

#include <QTcpSocket>
#include <QUrl>

#include "http_server.h"

namespace {

bool isToken(QByteArrayView name) {
  if (name.isEmpty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    if (!ok) return false;
  }
  return true;
}

bool allDigits(QByteArrayView text) {
  if (text.isEmpty() || text.size() > 15) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, HttpServer *server)
    : QObject(socket), _socket(socket), _server(server) {
  _idle.setSingleShot(true);
  _idle.setInterval(server->limits().idleMs);
  connect(&_idle, &QTimer::timeout, this, &HttpConnection::onIdle);
  _bodyDeadline.setSingleShot(true);
  connect(&_bodyDeadline, &QTimer::timeout, this, [this] {
    if (_state == State::Body) fail(408, "Request body not completed in time\n");
  });
  connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
  _request.peer = socket->peerAddress().toString().toLatin1();
  _idle.start();
  if (socket->bytesAvailable() > 0) onReadyRead();
}

HttpConnection::~HttpConnection() {
  if (_server && !_slotHandedOver) _server->connectionEnded();
}

void HttpConnection::onReadyRead() {
  if (_state == State::Closing) {
    _socket->readAll();
    return;
  }
  if (_state == State::Head && _buffer.isEmpty()) _headStarted.start();
  _buffer += _socket->readAll();
  _idle.start();
  if (_state == State::Head && _headStarted.elapsed() > _server->limits().headMs &&
      _buffer.indexOf("\r\n\r\n") < 0)
    return fail(408, "Request head not completed in time\n");
  process();
}

void HttpConnection::process() {
  const auto &limits = _server->limits();
  while (_state != State::Closing) {
    if (_state == State::Head) {
      const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
      if (headEnd < 0) {
        if (_buffer.size() > limits.maxHeadBytes) fail(431, "Request head too large\n");
        return;
      }
      if (headEnd + 4 > limits.maxHeadBytes) return fail(431, "Request head too large\n");
      if (!parseHead(headEnd)) return;
      _buffer.remove(0, headEnd + 4);
      if (_state == State::Closing) return;
      // The socket was handed to an upgrade handler (or refused): nothing more to read here.
      if (_request.headerHasToken("upgrade", "websocket")) {
        if (_request.method != "GET") return fail(400, "Upgrade needs GET\n");
        _state = State::Closing;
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
          connect(_socket, &QObject::destroyed, _server.data(), &HttpServer::connectionEnded);
          _idle.stop();
          disconnect(_socket, nullptr, this, nullptr);
          deleteLater();
        }
        return;
      }
      _state = State::Body;
      if (_buffer.size() < _bodyLength) _bodyDeadline.start(limits.bodyMs);
    }
    if (_state == State::Body) {
      if (_buffer.size() < _bodyLength) {
        if (_request.header("expect").toLower() == "100-continue" && !_continueSent) {
          _continueSent = true;
          _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return;
      }
      _bodyDeadline.stop();
      _request.body = _buffer.left(_bodyLength);
      _buffer.remove(0, _bodyLength);
      finishRequest();
    }
  }
}

bool HttpConnection::parseHead(qsizetype headEnd) {
  const auto &limits = _server->limits();
  _request = HttpRequest();
  _request.peer = _socket->peerAddress().toString().toLatin1();
  _bodyLength = 0;
  _continueSent = false;
  const QList<QByteArray> lines = QByteArray(_buffer.constData(), headEnd).split('\n');
  QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
  if (requestLine.size() != 3 || !isToken(requestLine[0])) {
    fail(400, "Malformed request line\n");
    return false;
  }
  const QByteArray version = requestLine[2];
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    fail(505, "Only HTTP/1.0 and HTTP/1.1\n");
    return false;
  }
  _request.method = requestLine[0].toUpper();
  _request.target = requestLine[1];
  if (lines.size() - 1 > limits.maxHeaderCount) {
    fail(431, "Too many header fields\n");
    return false;
  }
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    const qsizetype colon = line.indexOf(':');
    // Folded lines (leading white space) and names with blanks are refused, as HTTP/1.1 asks.
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
      fail(400, "Malformed header field\n");
      return false;
    }
    _request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
  }

  // Target: origin form ("/path?query"), or absolute form from proxies.
  QUrl url;
  if (_request.target.startsWith('/')) {
    url = QUrl::fromEncoded("http://request.invalid" + _request.target, QUrl::StrictMode);
  } else if (_request.target.startsWith("http://") || _request.target.startsWith("https://")) {
    url = QUrl::fromEncoded(_request.target, QUrl::StrictMode);
  }
  if (!url.isValid() || url.path().isEmpty()) {
    fail(400, "Malformed request target\n");
    return false;
  }
  _request.path = url.path(QUrl::FullyDecoded);
  _request.query = QUrlQuery(url.query(QUrl::FullyEncoded));

  QByteArray host = _request.header("host");
  if (host.isEmpty() && !_request.target.startsWith('/')) host = url.host().toLatin1();
  if (host.startsWith('[')) {
    host = host.mid(1, host.indexOf(']') - 1);
  } else if (const qsizetype colon = host.lastIndexOf(':'); colon >= 0) {
    host.truncate(colon);
  }
  _request.host = QString::fromLatin1(host).toLower();
  if (_request.host.endsWith(u'.')) _request.host.chop(1);

  if (_request.hasHeader("transfer-encoding")) {
    fail(411, "Send a Content-Length instead of a transfer coding\n");
    return false;
  }
  const QByteArray lengthText = _request.header("content-length");
  if (!lengthText.isEmpty()) {
    for (const auto &h : _request.headers) {
      if (h.first == "content-length" && h.second != lengthText) {
        fail(400, "Conflicting Content-Length\n");
        return false;
      }
    }
    if (!allDigits(lengthText)) {
      fail(400, "Malformed Content-Length\n");
      return false;
    }
    _bodyLength = lengthText.toLongLong();
    if (_bodyLength > limits.maxBodyBytes) {
      HttpRequest refused = _request;
      _server->observe(refused, 413);
      _state = State::Closing;
      answer(HttpResponse::jsonError(413, QStringLiteral("Request body too large")), true);
      return false;
    }
  }
  const bool keepAliveAsked = _request.headerHasToken("connection", "keep-alive");
  _closeAfter =
      _request.headerHasToken("connection", "close") || (version == "HTTP/1.0" && !keepAliveAsked);
  return true;
}

void HttpConnection::finishRequest() {
  const HttpResponse response = _server ? _server->dispatch(_request) : HttpResponse();
  if (_server) _server->observe(_request, response.status);
  _state = State::Head;
  answer(response, _closeAfter);
}

void HttpConnection::answer(const HttpResponse &response, bool close) {
  _bodyDeadline.stop();
  QByteArray out;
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
  if (bad.method.isEmpty()) bad.method = "?";
  if (_server) _server->observe(bad, status);
  answer(HttpResponse::text(status, message), true);
}

void HttpConnection::onIdle() {
  if (_state == State::Body || (_state == State::Head && !_buffer.isEmpty())) {
    fail(408, "Request not completed in time\n");
    return;
  }
  _state = State::Closing;
  _socket->disconnectFromHost();
}
