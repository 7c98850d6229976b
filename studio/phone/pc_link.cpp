#include "studio/phone/pc_link.h"

#include "platform/console.h"
#include "platform/file_names.h"
#include "platform/json_literal.h"
#include "services/picture_history.h"
#include "studio/config/studio_config.h"
#include "studio/phone/connect_relay_socket.h"
#include "studio/phone/relay_urls.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QStorageInfo>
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
// Messages are written by hand so that their fields keep the protocol's order.
QByteArray idMessage(const char *type, const QString &id) {
  return QByteArray("{\"type\":\"") + type + "\",\"id\":" + jsonLiteral(id) + '}';
}

// The sign-in travels in the socket's address, so it goes only over an encrypted connection, or
// over a plain one that never leaves this machine (the local stand-in relay).
bool mayCarryToken(const QString &relayBase) {
  const QUrl base(relayBase);
  if (base.scheme().compare(u"http", Qt::CaseInsensitive) != 0) return true;
  const QString host = base.host().toLower();
  if (host == u"localhost") return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

PcLink::PcLink(QString receiveFolder, SelectedFiles selectedFiles, TokenReader token,
               QString relayBase, Settings settings, QObject *parent)
    : QObject(parent),
      _receiveFolder(std::move(receiveFolder)),
      _selectedFiles(std::move(selectedFiles)),
      _token(std::move(token)),
      _relayBase(std::move(relayBase)),
      _settings(settings),
      _roomId(newRoomId()) {
  connect(&_keepAlive, &QTimer::timeout, this,
          [this] { _sendJson(QByteArrayLiteral("{\"type\":\"ping\"}")); });
  // What a crash left half-received goes at the next session.
  PartFile::removeLeftovers(_receiveFolder);
}

// Even without dispose(), a half-received file never stays behind: the part file goes with it.
PcLink::~PcLink() = default;

QString PcLink::defaultRelayBase() { return StudioConfig::relayBase(); }

QString PcLink::phoneUrl() const { return phonePageUrl(_relayBase, _roomId); }

void PcLink::start() {
  if (_started) return;
  _started = true;
  _loop();
}

void PcLink::_status(const QString &text) {
  if (!_disposed) emit statusChanged(text);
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
    if (token && !mayCarryToken(_relayBase)) {
      // Anyone on the way could read it; the relay then refuses and says so.
      console::line(QStringLiteral(
          "[VEXAL] phone link: the relay is not encrypted, the sign-in is not sent to it"));
      token.reset();
    }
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
      co_await QCoro::sleepFor(_settings.refusedWait);
      if (!self) co_return;
      continue;
    }

    QPointer<RelaySocket> socket;
    if (opened) {
      socket = opened.release();
      socket->setParent(this);
      _socket = socket;
      _status(kWaiting);
      _keepAlive.start(_settings.keepAliveInterval);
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
    co_await QCoro::sleepFor(_settings.lostWait);
    if (!self) co_return;
  }
}

QCoro::Task<> PcLink::_onMessage(RelaySocket::Message message) {
  if (message.binary) {
    _receiveBytes(message.data);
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
    files.append("{\"id\":" + jsonLiteral(f.id) + ",\"name\":" + jsonLiteral(f.name) +
                 ",\"size\":" + QByteArray::number(f.bytes.size()) +
                 ",\"mime\":" + jsonLiteral(f.mime) + '}');
  _sendJson("{\"type\":\"offer\",\"files\":[" + files.join(',') + "]}");
}

QCoro::Task<> PcLink::_sendFile(QString id) {
  const QList<SharedFile> selected = _selectedFiles ? _selectedFiles() : QList<SharedFile>();
  const auto it = std::find_if(selected.cbegin(), selected.cend(),
                               [&](const SharedFile &f) { return f.id == id; });
  if (it == selected.cend() || !_socket) co_return;
  // A phone asking again for a file that is already on its way gets it once.
  if (_sending.contains(id)) co_return;
  _sending.insert(id);
  QPointer<PcLink> self(this);
  QPointer<RelaySocket> socket = _socket;
  const QByteArray bytes = it->bytes;
  const QString mime = it->mime;
  // One task of the lock from "file-start" to "file-end": nothing else goes out in between.
  const qint64 maxBytesWaiting = _settings.maxBytesWaiting;
  const std::chrono::milliseconds keepAliveInterval = _settings.keepAliveInterval;
  const std::function<QCoro::Task<>()> transfer = [self, socket, id, bytes, mime, maxBytesWaiting,
                                                   keepAliveInterval]() -> QCoro::Task<> {
    if (!socket || !socket->sendText(QString::fromUtf8(idMessage("file-start", id)))) co_return;
    qint64 sent = 0;
    for (qint64 offset = 0; offset < bytes.size(); offset += chunkSize) {
      if (socket && socket->bytesToWrite() > maxBytesWaiting) {
        // A relay that takes nothing for a whole keep-alive period is lost: the socket is cut,
        // and the session connects again instead of holding offers and pings behind it.
        if (!co_await socket->waitForDrain(maxBytesWaiting, keepAliveInterval)) co_return;
      }
      if (!socket) co_return;
      const qint64 n = qMin(chunkSize, bytes.size() - offset);
      if (!socket->sendBinary(QByteArrayView(bytes).sliced(offset, n))) co_return;
      if (self) emit self->sendProgress(id, offset + n, bytes.size());
      // Let other waiting work run after every eighth message.
      if (++sent % 8 == 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    if (!socket || !socket->sendText(QString::fromUtf8(idMessage("file-end", id)))) co_return;
    picture_history::noteBytes(HistoryEvent::Kind::sentToPhone, bytes, mime);
    if (self) emit self->fileSent(id);
  };
  try {
    co_await _lock.run<void>(transfer);
  } catch (const std::exception &) {
    // A failed transfer ends silently.
  }
  if (self) _sending.remove(id);
}

QCoro::Task<> PcLink::_startIncoming(QJsonObject message) {
  QPointer<PcLink> self(this);
  co_await _discardIncoming();
  if (!self || _disposed) co_return;
  const QJsonValue id = message.value(QLatin1String("id"));
  if (!id.isString()) co_return;
  const QJsonValue nameValue = message.value(QLatin1String("name"));
  const QString name = nameValue.isString() ? nameValue.toString() : QStringLiteral("file");
  // The phone's name is outside input: it is made safe here and unique inside the receive folder
  // when the file is whole.
  const QString safe = safeFileName(name);
  auto file = std::make_unique<PartFile>();
  if (!QDir().mkpath(_receiveFolder) || !file->open(_receiveFolder, safe)) {
    console::line(QStringLiteral("[VEXAL] cannot create received file: ") +
                  (file->errorString().isEmpty() ? _receiveFolder : file->errorString()));
    co_return;
  }
  file->markOrigin(QUrl(phoneUrl()));
  _incoming = _Incoming{id.toString(), safe, std::move(file)};
}

void PcLink::_receiveBytes(const QByteArray &bytes) {
  if (!_incoming) return;
  QString stop;
  if (_incoming->file->size() + bytes.size() > _settings.maxReceiveBytes) {
    stop = QStringLiteral("larger than %1 bytes").arg(_settings.maxReceiveBytes);
  } else {
    const QStorageInfo disk(_receiveFolder);
    if (disk.isValid() && disk.bytesAvailable() - bytes.size() < _settings.freeSpaceMargin)
      stop = QStringLiteral("too little free space in %1").arg(_receiveFolder);
  }
  if (stop.isEmpty() && !_incoming->file->write(bytes)) stop = _incoming->file->errorString();
  if (stop.isEmpty()) {
    if (!_disposed) emit receiveProgress(_incoming->name, _incoming->file->size());
    return;
  }
  // The phone sends on regardless; what follows is dropped and its "put-end" finds nothing.
  console::line(QStringLiteral("[VEXAL] received file stopped: ") + stop);
  const QString name = _incoming->name;
  _incoming.reset();
  if (!_disposed) emit receiveDropped(name);
}

QCoro::Task<> PcLink::_finishIncoming(QJsonValue id) {
  if (!_incoming || QJsonValue(_incoming->id) != id) co_return;
  _Incoming incoming = std::move(*_incoming);
  _incoming.reset();
  const CreatedFile saved = finishUniqueFile(*incoming.file, _receiveFolder, incoming.name);
  if (!saved.ok()) {
    // An incomplete file is deleted rather than left behind; the phone gets no "put-saved".
    console::line(QStringLiteral("[VEXAL] cannot save received file: ") + saved.error);
    if (!_disposed) emit receiveDropped(incoming.name);
    co_return;
  }
  _sendJson(idMessage("put-saved", incoming.id));
  picture_history::noteFile(HistoryEvent::Kind::receivedFromPhone, saved.path);
  if (!_disposed) emit fileReceived(QFileInfo(saved.path).fileName());
}

QCoro::Task<> PcLink::_discardIncoming() {
  // The part file is closed and deleted with its record.
  if (!_incoming) co_return;
  const QString name = _incoming->name;
  _incoming.reset();
  if (!_disposed) emit receiveDropped(name);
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
