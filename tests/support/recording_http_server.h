#pragma once

#include <QAbstractHttpServer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace testsupport {

// One request as the server received it.
struct RecordedRequest {
  QByteArray method;
  QString path;
  QString query;  // as sent, without the leading '?'
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  // The value of a header, found case-insensitively; empty when absent.
  QByteArray header(const QByteArray &name) const;
  bool hasHeader(const QByteArray &name) const;
};

// How the server answers one route.
struct ScriptedReply {
  enum class Kind { Answer, Hang, Cut, Stall, CutShort };
  Kind kind = Kind::Answer;
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  QList<QPair<QByteArray, QByteArray>> headers = {};  // sent besides the content type

  // The same reply with one more header.
  ScriptedReply withHeader(const QByteArray &name, const QByteArray &value) const {
    ScriptedReply r = *this;
    r.headers.append({name, value});
    return r;
  }

  static ScriptedReply json(int status, const QByteArray &body) {
    return {Kind::Answer, status, body, "application/json"};
  }
  static ScriptedReply text(int status, const QByteArray &body) {
    return {Kind::Answer, status, body, "text/plain"};
  }
  static ScriptedReply html(const QByteArray &body) {
    return {Kind::Answer, 200, body, "text/html; charset=utf-8"};
  }
  // Accepts the request and never answers.
  static ScriptedReply hang() { return {Kind::Hang, 0, {}, {}}; }
  // Answers 200 with `body` as the start of a longer one, then sends nothing more.
  static ScriptedReply stall(const QByteArray &body, const QByteArray &contentType) {
    return {Kind::Stall, 200, body, contentType};
  }
  // Answers 200 with `body` as the start of a longer one, then closes the connection.
  static ScriptedReply cutShort(const QByteArray &body, const QByteArray &contentType) {
    return {Kind::CutShort, 200, body, contentType};
  }
  // Drops the connection without an answer.
  static ScriptedReply cut() { return {Kind::Cut, 0, {}, {}}; }
};

// A real HTTP server on 127.0.0.1 that answers scripted replies per method and path and records
// every request. Requests without a script are answered 404 and listed by unexpected().
class RecordingHttpServer : public QAbstractHttpServer {
 public:
  RecordingHttpServer();

  // Listens on a free loopback port; returns the base URL, e.g. "http://127.0.0.1:41234".
  QString start();
  QString baseUrl() const { return _baseUrl; }

  void on(const QByteArray &method, const QString &path, const ScriptedReply &reply);
  void clearScripts() { _scripts.clear(); }

  const QList<RecordedRequest> &requests() const { return _requests; }
  void clearRequests() { _requests.clear(); }
  QStringList unexpected() const { return _unexpected; }

 protected:
  bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
  void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

 private:
  QHash<QString, ScriptedReply> _scripts;
  QList<RecordedRequest> _requests;
  QStringList _unexpected;
  QString _baseUrl;
};

}  // namespace testsupport
