#pragma once

#include "platform/part_file.h"
#include "studio/phone/relay_socket.h"
#include "studio/phone/send_lock.h"
#include "studio/phone/shared_file.h"

#include <QFile>
#include <QSet>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// The waits and limits of one phone link session; tests shorten them for one link.
struct PcLinkSettings {
  // The keep-alive period, and how long a relay may take nothing before it counts as lost.
  std::chrono::milliseconds keepAliveInterval{std::chrono::seconds(25)};
  std::chrono::milliseconds lostWait{std::chrono::seconds(3)};
  std::chrono::milliseconds refusedWait{std::chrono::seconds(15)};
  // A file goes out no faster than the connection takes it: at most this much waits in the
  // socket, so memory stays flat however large the file.
  qint64 maxBytesWaiting = 4 * 1024 * 1024;
  // A file from the phone larger than this is stopped and deleted.
  qint64 maxReceiveBytes = qint64(4) * 1024 * 1024 * 1024;
  // A file from the phone is stopped and deleted before it leaves less than this free in the
  // receive folder: a phone must not fill the user's disk.
  qint64 freeSpaceMargin = qint64(512) * 1024 * 1024;
};

// The computer's side of one send-to-phone session: joins a fresh room on the relay, keeps the
// connection alive and opens it again when it drops, offers the selected files to the phone,
// streams a file when the phone asks for it, and saves what the phone sends into the receive
// folder. Lives as long as the send-to-phone dialog; end it with dispose().
class PcLink : public QObject {
  Q_OBJECT

 public:
  // The records currently selected in the dialog, in the dialog's order.
  using SelectedFiles = std::function<QList<SharedFile>()>;
  // The service token, read before every connection attempt.
  using TokenReader = std::function<QCoro::Task<std::optional<QString>>()>;

  // Bytes of a file per binary message.
  static constexpr qint64 chunkSize = 262144;

  using Settings = PcLinkSettings;

  PcLink(QString receiveFolder, SelectedFiles selectedFiles, TokenReader token, QString relayBase,
         Settings settings = {}, QObject *parent = nullptr);
  ~PcLink() override;

  // The studio's relay base (VEXAL_RELAY or the build's relay, without a trailing "/").
  static QString defaultRelayBase();

  QString roomId() const { return _roomId; }
  // The phone page of this session: the text of the QR code.
  QString phoneUrl() const;

  // Starts the connection loop in the background.
  void start();
  // Offers the currently selected files to the phone; nothing while there is no socket.
  void sendOffer();
  // Ends the session: no status after this, a half-received file deleted, the socket closed.
  QCoro::Task<> dispose();

  const Settings &settings() const { return _settings; }

 signals:
  // The link's state in the user's words ("Connecting…", "Phone connected", …); none after
  // dispose().
  void statusChanged(const QString &text);
  // A file from the phone is whole in the receive folder, under this name.
  void fileReceived(const QString &fileName);
  // A file going to the phone: `sent` of its `total` bytes are on their way (handed to the
  // connection), and then its last part has gone.
  void sendProgress(const QString &fileId, qint64 sent, qint64 total);
  void fileSent(const QString &fileId);
  // A file arriving from the phone under `name` (its safe name): the bytes received so far; and
  // its end without a file (a drop, a refusal, a failed save). A saved one is fileReceived.
  void receiveProgress(const QString &name, qint64 received);
  void receiveDropped(const QString &name);

 private:
  struct _Incoming {
    QString id;
    QString name;  // the safe name it gets when whole
    std::unique_ptr<PartFile> file;
  };

  QCoro::Task<> _loop();
  void _status(const QString &text);
  QCoro::Task<> _onMessage(RelaySocket::Message message);
  void _sendJson(QByteArray json);
  QCoro::Task<> _sendFile(QString id);
  QCoro::Task<> _startIncoming(QJsonObject message);
  QCoro::Task<> _finishIncoming(QJsonValue id);
  QCoro::Task<> _discardIncoming();
  void _receiveBytes(const QByteArray &bytes);

  QString _receiveFolder;
  SelectedFiles _selectedFiles;
  TokenReader _token;
  QString _relayBase;
  Settings _settings;
  QString _roomId;
  QPointer<RelaySocket> _socket;
  bool _disposed = false;
  bool _started = false;
  SendLock _lock;
  std::optional<_Incoming> _incoming;
  // Files whose transfer is queued or running: a repeated "get" is not queued again.
  QSet<QString> _sending;
  QTimer _keepAlive;
};
