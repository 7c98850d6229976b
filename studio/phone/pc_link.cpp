#include "studio/phone/pc_link.h"

#include "app/config/studio_config.h"
#include "platform/console.h"
#include "studio/phone/connect_relay_socket.h"
#include "studio/phone/relay_urls.h"
#include "studio/util/file_names.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <qcoro/qcorotimer.h>

namespace {

const QString kConnecting = QStringLiteral("Connecting…");
const QString kWaiting = QStringLiteral("Scan the QR code with your phone");
const QString kPhoneConnected = QStringLiteral("Phone connected");
const QString kRefused =
    QStringLiteral("Send to phone isn't available for this sign-in yet. Retrying…");
const QString kLost = QStringLiteral("No internet connection. Retrying…");

// A JSON text value, properly escaped.
QByteArray jsonString(const QString &s) {
  const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

// Messages are written by hand so that their fields keep the protocol's order.
QByteArray idMessage(const char *type, const QString &id) {
  return QByteArray("{\"type\":\"") + type + "\",\"id\":" + jsonString(id) + '}';
}

}  // namespace

PcLink::PcLink(OnReceived onReceived, OnStatus onStatus, QString receiveFolder,
               SelectedFiles selectedFiles, TokenReader token, QString relayBase, QObject *parent)
    : QObject(parent),
      _onReceived(std::move(onReceived)),
      _onStatus(std::move(onStatus)),
      _receiveFolder(std::move(receiveFolder)),
      _selectedFiles(std::move(selectedFiles)),
      _token(std::move(token)),
      _relayBase(std::move(relayBase)),
      _roomId(newRoomId()) {
  connect(&_keepAlive, &QTimer::timeout, this,
          [this] { _sendJson(QByteArrayLiteral("{\"type\":\"ping\"}")); });
}

PcLink::~PcLink() {
  // Even without dispose(), a half-received file never stays behind.
  if (_incoming) {
    _incoming->file->close();
    QFile::remove(_incoming->path);
  }
}

QString PcLink::defaultRelayBase() { return StudioConfig::relayBase(); }

QString PcLink::phoneUrl() const { return phonePageUrl(_relayBase, _roomId); }

void PcLink::start() {
  if (_started) return;
  _started = true;
  _loop();
}

void PcLink::_status(const QString &text) {
  if (!_disposed && _onStatus) _onStatus(text);
}

QCoro::Task<> PcLink::_loop() {
  QPointer<PcLink> self(this);
  while (!_disposed) {
    _status(kConnecting);
    std::optional<QString> token;
    if (_token) {
      try {
        token = co_await _token();
      } catch (const std::exception &) {
        // Without a token the relay refuses, and the refusal path below handles it.
      }
      if (!self) co_return;
    }
    std::unique_ptr<RelaySocket> opened;
    std::optional<int> refusedStatus;
    QString error;
    try {
      const QUrl uri = relaySocketUri(_relayBase, _roomId, QStringLiteral("pc"), token);
      opened = co_await connectRelaySocket(uri);
    } catch (const RelayRefused &e) {
      refusedStatus = e.status();
    } catch (const std::exception &e) {
      error = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (opened && _disposed) {
      co_await opened->close();
      co_return;
    }

    if (refusedStatus) {
      console::line(QStringLiteral("[VEXAL] phone link refused: %1").arg(*refusedStatus));
      _keepAlive.stop();
      _socket = nullptr;
      if (_disposed) break;
      _status(kRefused);
      co_await QCoro::sleepFor(refusedWait);
      if (!self) co_return;
      continue;
    }

    QPointer<RelaySocket> socket;
    if (opened) {
      socket = opened.release();
      socket->setParent(this);
      _socket = socket;
      _status(kWaiting);
      _keepAlive.start(keepAliveInterval);
      while (socket) {
        std::optional<RelaySocket::Message> message = co_await socket->nextMessage();
        if (!self) co_return;
        if (!message || _disposed) break;
        co_await _onMessage(std::move(*message));
        if (!self) co_return;
      }
      if (socket && !socket->errorText().isEmpty())
        console::line(QStringLiteral("[VEXAL] phone link: ") + socket->errorText());
    } else {
      console::line(QStringLiteral("[VEXAL] phone link: ") + error);
    }

    _keepAlive.stop();
    if (_socket == socket) _socket = nullptr;
    if (socket) socket->deleteLater();
    co_await _discardIncoming();
    if (!self) co_return;
    if (_disposed) break;
    _status(kLost);
    co_await QCoro::sleepFor(lostWait);
    if (!self) co_return;
  }
}

QCoro::Task<> PcLink::_onMessage(RelaySocket::Message message) {
  if (message.binary) {
    if (_incoming && !_incoming->writeFailed &&
        _incoming->file->write(message.data) != message.data.size())
      _incoming->writeFailed = true;
    co_return;
  }
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(message.data, &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject()) co_return;
  const QJsonObject m = doc.object();
  const QString type = m.value(QLatin1String("type")).toString();
  if (type == u"peer-joined") {
    _status(kPhoneConnected);
    sendOffer();
  } else if (type == u"peer-left") {
    _status(kWaiting);
    co_await _discardIncoming();
  } else if (type == u"get") {
    // Served alongside the reading of further messages.
    const QJsonValue id = m.value(QLatin1String("id"));
    if (id.isString()) {
      const QString fileId = id.toString();
      _sendFile(fileId);
    }
  } else if (type == u"put-start") {
    co_await _startIncoming(m);
  } else if (type == u"put-end") {
    const QJsonValue id = m.value(QLatin1String("id"));
    co_await _finishIncoming(id);
  }
}

void PcLink::_sendJson(QByteArray json) {
  if (!_socket) return;
  QPointer<RelaySocket> socket = _socket;
  const std::function<QCoro::Task<>()> send = [socket, json]() -> QCoro::Task<> {
    if (socket) socket->sendText(QString::fromUtf8(json));
    co_return;
  };
  _lock.run<void>(send);
}

void PcLink::sendOffer() {
  if (!_socket) return;
  QByteArrayList files;
  const QList<SharedFile> selected = _selectedFiles ? _selectedFiles() : QList<SharedFile>();
  for (const SharedFile &f : selected)
    files.append("{\"id\":" + jsonString(f.id) + ",\"name\":" + jsonString(f.name) + ",\"size\":" +
                 QByteArray::number(f.bytes.size()) + ",\"mime\":" + jsonString(f.mime) + '}');
  _sendJson("{\"type\":\"offer\",\"files\":[" + files.join(',') + "]}");
}

QCoro::Task<> PcLink::_sendFile(QString id) {
  const QList<SharedFile> selected = _selectedFiles ? _selectedFiles() : QList<SharedFile>();
  const auto it = std::find_if(selected.cbegin(), selected.cend(),
                               [&](const SharedFile &f) { return f.id == id; });
  if (it == selected.cend() || !_socket) co_return;
  QPointer<RelaySocket> socket = _socket;
  const QByteArray bytes = it->bytes;
  // One task of the lock from "file-start" to "file-end": nothing else goes out in between.
  const std::function<QCoro::Task<>()> transfer = [socket, id, bytes]() -> QCoro::Task<> {
    if (!socket || !socket->sendText(QString::fromUtf8(idMessage("file-start", id)))) co_return;
    qint64 sent = 0;
    for (qint64 offset = 0; offset < bytes.size(); offset += chunkSize) {
      if (socket && socket->bytesToWrite() > maxBytesWaiting) {
        if (!co_await socket->waitForDrain(maxBytesWaiting)) co_return;
      }
      if (!socket) co_return;
      const qint64 n = qMin(chunkSize, bytes.size() - offset);
      if (!socket->sendBinary(QByteArrayView(bytes).sliced(offset, n))) co_return;
      // Let other waiting work run after every eighth message.
      if (++sent % 8 == 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    if (socket) socket->sendText(QString::fromUtf8(idMessage("file-end", id)));
  };
  co_await _lock.run<void>(transfer);
}

QCoro::Task<> PcLink::_startIncoming(QJsonObject message) {
  QPointer<PcLink> self(this);
  co_await _discardIncoming();
  if (!self) co_return;
  const QJsonValue id = message.value(QLatin1String("id"));
  if (!id.isString()) co_return;
  const QJsonValue nameValue = message.value(QLatin1String("name"));
  const QString name = nameValue.isString() ? nameValue.toString() : QStringLiteral("file");
  // The phone's name is outside input: createUniqueFile makes it safe and unique inside the
  // receive folder.
  const CreatedFile created = co_await createUniqueFile(_receiveFolder, name);
  if (!self || _disposed) {
    if (created.ok()) QFile::remove(created.path);
    co_return;
  }
  if (!created.ok()) {
    console::line(QStringLiteral("[VEXAL] cannot create received file: ") + created.error);
    co_return;
  }
  auto file = std::make_unique<QFile>(created.path);
  if (!file->open(QIODevice::WriteOnly)) {
    console::line(QStringLiteral("[VEXAL] cannot create received file: ") + file->errorString());
    QFile::remove(created.path);
    co_return;
  }
  _incoming = _Incoming{id.toString(), created.path, std::move(file)};
}

QCoro::Task<> PcLink::_finishIncoming(QJsonValue id) {
  if (!_incoming || QJsonValue(_incoming->id) != id) co_return;
  _Incoming incoming = std::move(*_incoming);
  _incoming.reset();
  bool ok = !incoming.writeFailed && incoming.file->flush();
  incoming.file->close();
  ok = ok && incoming.file->error() == QFileDevice::NoError;
  if (!ok) {
    // An incomplete file is deleted rather than left behind; the phone gets no "put-saved".
    console::line(QStringLiteral("[VEXAL] cannot save received file: ") +
                  incoming.file->errorString());
    QFile::remove(incoming.path);
    co_return;
  }
  _sendJson(idMessage("put-saved", incoming.id));
  if (!_disposed && _onReceived) _onReceived(QFileInfo(incoming.path).fileName());
}

QCoro::Task<> PcLink::_discardIncoming() {
  if (!_incoming) co_return;
  _Incoming incoming = std::move(*_incoming);
  _incoming.reset();
  incoming.file->close();
  QFile::remove(incoming.path);
}

QCoro::Task<> PcLink::dispose() {
  QPointer<PcLink> self(this);
  _disposed = true;
  _keepAlive.stop();
  QPointer<RelaySocket> kept = std::exchange(_socket, nullptr);
  co_await _discardIncoming();
  if (!self) co_return;
  if (kept) {
    co_await kept->close();
    if (kept) kept->deleteLater();
  }
}
