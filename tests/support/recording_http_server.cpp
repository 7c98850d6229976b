/*
 * Serves scripted HTTP replies keyed by method and path, and records each request. handleRequest()
 * records the request first and then looks up its script. With no script it returns false, and the
 * base server then calls missingHandler(), which notes the key as unexpected and answers with a
 * 404 JSON body. start() picks the port and sets the base URL, so it must run before clients
 * connect.
 */
#include "support/recording_http_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

namespace testsupport {
namespace {

// Gives the method text used in keys and in recorded requests; any method not listed here becomes
// "OTHER".
QByteArray methodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get:
      return "GET";
    case QHttpServerRequest::Method::Post:
      return "POST";
    case QHttpServerRequest::Method::Put:
      return "PUT";
    case QHttpServerRequest::Method::Delete:
      return "DELETE";
    case QHttpServerRequest::Method::Head:
      return "HEAD";
    case QHttpServerRequest::Method::Patch:
      return "PATCH";
    case QHttpServerRequest::Method::Options:
      return "OPTIONS";
    default:
      return "OTHER";
  }
}

// Route key such as "GET /api/items"; the query string is not part of it, so a route matches
// whatever query is sent.
QString key(const QByteArray &method, const QString &path) {
  return QString::fromLatin1(method) + u' ' + path;
}

}  // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const {
  for (const auto &h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const {
  for (const auto &h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

RecordingHttpServer::RecordingHttpServer() = default;

QString RecordingHttpServer::start() {
  // Port 0 lets the system choose a free port, and listen() returns the one chosen (0 if listening
  // failed).
  const quint16 port = listen(QHostAddress::LocalHost, 0);
  _baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
  return _baseUrl;
}

void RecordingHttpServer::on(const QByteArray &method, const QString &path,
                             const ScriptedReply &reply) {
  // A later script for the same method and path replaces the earlier one.
  _scripts.insert(key(method, path), reply);
}

bool RecordingHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
  RecordedRequest r;
  r.method = methodName(request.method());
  r.path = request.url().path();
  r.query = request.url().query(QUrl::FullyEncoded);
  r.headers = request.headers();
  r.body = request.body();
  // Recorded before the lookup, so unscripted requests show up here as well as in unexpected().
  _requests.append(r);

  const auto it = _scripts.constFind(key(r.method, r.path));
  if (it == _scripts.cend()) return false;  // goes to missingHandler

  const ScriptedReply reply = *it;
  switch (reply.kind) {
    case ScriptedReply::Kind::Hang:
      return true;
    case ScriptedReply::Kind::Stall:
    case ScriptedReply::Kind::CutShort:
      // Content-Length promises 1 MiB more than is sent (body size + 1048576), so the client keeps
      // waiting for the rest; Stall then leaves the socket open and silent.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + reply.contentType +
                    "\r\nContent-Length: " + QByteArray::number(reply.body.size() + (1 << 20)) +
                    "\r\n\r\n" + reply.body);
      // CutShort closes right after the partial body, so the client sees the response end before
      // its declared length.
      if (reply.kind == ScriptedReply::Kind::CutShort) socket->disconnectFromHost();
      return true;
    case ScriptedReply::Kind::Cut:
      // abort() drops the connection at once, with nothing written.
      socket->abort();
      return true;
    case ScriptedReply::Kind::Answer: {
      QHttpServerResponder responder = makeResponder(request, socket);
      const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
      // Without extra headers, the responder's single write call is enough; with them, the status
      // line, content type, length, each extra header and then the body are written one by one.
      if (reply.headers.isEmpty()) {
        responder.write(reply.body, reply.contentType, status);
        return true;
      }
      responder.writeStatusLine(status);
      responder.writeHeader("Content-Type", reply.contentType);
      responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
      for (const auto &[name, value] : reply.headers) responder.writeHeader(name, value);
      responder.writeBody(reply.body);
      return true;
    }
  }
  return true;
}

void RecordingHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
  _unexpected.append(key(methodName(request.method()), request.url().path()));
  QHttpServerResponder responder = makeResponder(request, socket);
  responder.write(QByteArray(R"({"success":false,"message":"not scripted"})"), "application/json",
                  QHttpServerResponder::StatusCode::NotFound);
}

}  // namespace testsupport
