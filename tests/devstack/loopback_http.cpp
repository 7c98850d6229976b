/*
 * Implements the loopback HTTP client. request, get and postJson build a request head that asks
 * the server to close the connection, then hand it to raw. raw writes those bytes on a fresh
 * socket and reads until the head, and then the announced body, has arrived, or until the deadline
 * runs out. Header names in the answer are lower-cased, so header and headerValues match them
 * exactly against lower-case names. Each call opens its own socket, so the object keeps only the
 * port.
 */
#include "loopback_http.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>

// Returns the first header with this name, or an empty array when none matches; headerValues
// collects every match, for headers that appear more than once.
QByteArray HttpAnswer::header(const QByteArray &lowerName) const {
  for (const auto &h : headers)
    if (h.first == lowerName) return h.second;
  return {};
}

QList<QByteArray> HttpAnswer::headerValues(const QByteArray &lowerName) const {
  QList<QByteArray> values;
  for (const auto &h : headers)
    if (h.first == lowerName) values << h.second;
  return values;
}

// A body that is not a JSON object gives an empty object, so callers can index it without checking
// first.
QJsonObject HttpAnswer::json() const { return QJsonDocument::fromJson(body).object(); }

HttpAnswer LoopbackHttp::raw(const QByteArray &raw, int timeoutMs) const {
  HttpAnswer answer;
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, _port);
  // A failed connect leaves status at 0, which callers read as no answer.
  if (!socket.waitForConnected(timeoutMs)) return answer;
  socket.write(raw);
  socket.waitForBytesWritten(timeoutMs);
  QByteArray in;
  QDeadlineTimer deadline(timeoutMs);
  qsizetype headEnd = -1;
  qint64 length = -1;
  while (!deadline.hasExpired()) {
    // The head is parsed only once, the first time the blank line shows up in what has been read;
    // after that headEnd stays set.
    if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
      const QList<QByteArray> lines = in.left(headEnd).split('\n');
      // The status is the second space-separated word of the status line, so "HTTP/1.1 404 Not
      // Found" gives 404; if that word is missing, the status is 0.
      answer.status = lines.first().split(' ').value(1).toInt();
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
          answer.headers.append(
              {line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
      }
      const QByteArray cl = answer.header("content-length");
      length = cl.isEmpty() ? -1 : cl.toLongLong();
      // Answers to HEAD and 101 answers carry no body even when they name a length, so waiting for
      // one would only run out the clock.
      if (raw.startsWith("HEAD ") || answer.status == 101) length = 0;
    }
    // Stops once the whole announced body is in; the body starts four bytes after headEnd. Without
    // Content-Length, length stays -1 and reading goes on until the peer closes or the deadline
    // passes.
    if (headEnd >= 0 && length >= 0 && in.size() - headEnd - 4 >= length) break;
    if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) break;
    // Waits at least 1 ms, because a remaining time of 0 would not wait at all and -1 would wait
    // without limit.
    if (!socket.waitForReadyRead(qMax<qint64>(1, deadline.remainingTime())) &&
        socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
      break;
    in += socket.readAll();
  }
  in += socket.readAll();
  // No blank line arrived in time, so the body stays empty and status and headers may be unset.
  if (headEnd < 0) return answer;
  // With a length, any bytes past it are dropped; with -1, mid takes everything after the head.
  answer.body = in.mid(headEnd + 4, length >= 0 ? length : -1);
  return answer;
}

HttpAnswer LoopbackHttp::request(const QByteArray &method, const QByteArray &target,
                                 const QList<QPair<QByteArray, QByteArray>> &headers,
                                 const QByteArray &body, const QByteArray &host) const {
  // The close header makes the server end the connection after one answer, which raw depends on
  // when no length is given.
  QByteArray out =
      method + ' ' + target + " HTTP/1.1\r\nhost: " + host + "\r\nconnection: close\r\n";
  for (const auto &h : headers) out += h.first + ": " + h.second + "\r\n";
  // POST and DELETE always announce a length, 0 when the body is empty.
  if (!body.isEmpty() || method == "POST" || method == "DELETE")
    out += "content-length: " + QByteArray::number(body.size()) + "\r\n";
  out += "\r\n" + body;
  return raw(out);
}

HttpAnswer LoopbackHttp::get(const QByteArray &target, const QByteArray &token) const {
  QList<QPair<QByteArray, QByteArray>> headers{{"accept", "application/json"}};
  if (!token.isEmpty()) headers.append({"authorization", "Bearer " + token});
  return request("GET", target, headers);
}

HttpAnswer LoopbackHttp::postJson(const QByteArray &target, const QByteArray &body,
                                  const QByteArray &token) const {
  QList<QPair<QByteArray, QByteArray>> headers{{"content-type", "application/json"},
                                               {"accept", "application/json"}};
  if (!token.isEmpty()) headers.append({"authorization", "Bearer " + token});
  return request("POST", target, headers, body);
}

QByteArray LoopbackHttp::hostFor(const QByteArray &name) const {
  return name + ':' + QByteArray::number(_port);
}
