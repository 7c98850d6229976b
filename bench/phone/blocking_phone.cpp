/*
 * Joins a relay room as a phone over a blocking WebSocket and reads on a thread of its own. That
 * thread adds binary message sizes to the byte count and watches text messages for the first offer
 * and for file-end. get clears the counters before asking, so call it only after the previous file
 * has ended. The destructor closes the socket so that the reader's receive loop ends before it is
 * joined.
 */
#include "blocking_phone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

BlockingPhone::~BlockingPhone() {
  _socket.close();
  if (_reader.joinable()) _reader.join();
}

bool BlockingPhone::join(quint16 port, const QString &room) {
  // When the socket does not open, no reader is started, so the destructor has nothing to join.
  if (!_socket.open(port, "/ws/" + room.toLatin1() + "?role=phone")) return false;
  _reader = std::thread([this] { readUntilClosed(); });
  return true;
}

void BlockingPhone::get(const QString &id) {
  fileEnded = false;
  bytes = 0;
  _socket.sendText(QStringLiteral("{\"type\":\"get\",\"id\":\"%1\"}").arg(id).toUtf8());
}

QString BlockingPhone::firstOfferedId() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _firstOfferedId;
}

void BlockingPhone::readUntilClosed() {
  while (const auto m = _socket.receive()) {
    if (m->kind == BlockingWsClient::Kind::binary) {
      bytes += m->size;
      continue;
    }
    const QJsonObject message =
        QJsonDocument::fromJson(QByteArray(m->data, m->size)).object();
    const QString type = message.value(QLatin1String("type")).toString();
    // Only the first offer is recorded, under the mutex that firstOfferedId also takes; later
    // offers leave the id unchanged.
    if (type == u"offer" && !offered) {
      std::lock_guard<std::mutex> lock(_mutex);
      _firstOfferedId = message.value(QLatin1String("files"))
                            .toArray()
                            .first()
                            .toObject()
                            .value(QLatin1String("id"))
                            .toString();
      offered = true;
    } else if (type == u"file-end") {
      fileEnded = true;
    }
  }
}
