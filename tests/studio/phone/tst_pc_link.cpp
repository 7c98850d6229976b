/*
 * Tests PcLink, the computer side of the phone link, against an in-process RoomRelay and a
 * ScriptedPhone that joins the same room. Each test adjusts _settings, then startLink builds a
 * link over a temporary receive folder, a selection callback reading _selected and a token
 * callback returning _token, and records every statusChanged and fileReceived signal. connectPhone
 * waits for the QR-code status before the phone joins the link's room, and returns once the first
 * offer has arrived. The phone's transcript, offers and collected bytes are then compared with
 * what the link should have sent. cleanup disposes the link before the phone and the relay are
 * destroyed.
 */
#include "room_relay.h"
#include "scripted_phone.h"
#include "studio/phone/connect_relay_socket.h"
#include "services/picture_history.h"
#include "studio/phone/pc_link.h"
#include "studio/phone/relay_socket.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {

// Bytes cycle through 23 values starting at seed, so files of different size or seed differ. The
// id is the first 16 hex digits of the SHA-1 of the bytes, so equal contents give equal ids. For
// example, size 3 with seed 'a' gives "abc". Every file made here is image/png and starts
// selected.
SharedFile makeFile(const QString &name, qint64 size, char seed = 'a') {
  QByteArray bytes(size, Qt::Uninitialized);
  // With seed 'a' the bytes run from 'a' to 'w' and then repeat every 23 bytes.
  for (qint64 i = 0; i < size; ++i) bytes[i] = char(seed + i % 23);
  const QString id = QString::fromLatin1(
      QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
  return SharedFile{name, QStringLiteral("image/png"), bytes, id, true};
}

// Returns the entries strictly between the first `from` and the first `to`. If either is absent,
// or `to` does not come after `from`, it returns the single entry "<missing>", so a comparison
// with an expected list, even an empty one, fails visibly. Example:
// {"x","file-start:1","bin:3","file-end:1"} gives a=1, b=3 and mid(2,1) = {"bin:3"}.
QStringList between(const QStringList &transcript, const QString &from, const QString &to) {
  const qsizetype a = transcript.indexOf(from), b = transcript.indexOf(to);
  return a >= 0 && b > a ? transcript.mid(a + 1, b - a - 1)
                         : QStringList{QStringLiteral("<missing>")};
}

}  // namespace

class PcLinkTest : public QObject {
  Q_OBJECT

  std::unique_ptr<RoomRelay> _relay;
  // The link receives into the "incoming" subfolder of this folder, so the tests can check that
  // nothing appears beside it.
  std::unique_ptr<QTemporaryDir> _receive;
  // Read by the selection callback at each call; tests change it after the offer to show that the
  // link asks again.
  QList<SharedFile> _selected;
  QStringList _statuses;
  QStringList _received;
  std::unique_ptr<PcLink> _link;
  std::unique_ptr<ScriptedPhone> _phone;
  // Returned by the token callback when the link asks for it; init restores it before every test.
  std::optional<QString> _token = QStringLiteral("service-token");
  // Read by makeLink when a link is built, so a test must change it before startLink or
  // connectPhone.
  PcLink::Settings _settings;

  // A link with this test's settings whose statuses and received files are recorded.
  void makeLink(const QString &folder, PcLink::SelectedFiles selected, PcLink::TokenReader token,
                const QString &relayBase) {
    _link = std::make_unique<PcLink>(folder, std::move(selected), std::move(token), relayBase,
                                     _settings);
    // Both signals are connected before start is called, so even the first "Connecting…" is
    // recorded, which joinsAndOffers checks.
    connect(_link.get(), &PcLink::statusChanged, this,
            [this](const QString &text) { _statuses.append(text); });
    connect(_link.get(), &PcLink::fileReceived, this,
            [this](const QString &name) { _received.append(name); });
  }

  void startLink() {
    // The selection callback filters _selected by its flag on every call, so deselecting a file
    // after the offer counts at the next request, as sendsOnlySelectedFiles relies on.
    makeLink(
        _receive->filePath("incoming"),
        [this] {
          QList<SharedFile> out;
          for (const SharedFile &f : _selected)
            if (f.selected) out.append(f);
          return out;
        },
        [this]() -> QCoro::Task<std::optional<QString>> { co_return _token; }, _relay->base());
    _link->start();
  }

  // Starts the session and lets the phone join; answers once the offer arrived.
  bool connectPhone() {
    startLink();
    // Returns false instead of failing, so the caller's QVERIFY reports it; the phone joins only
    // after the link says it waits, using the link's roomId.
    if (!QTest::qWaitFor(
            [&] { return _statuses.contains(QStringLiteral("Scan the QR code with your phone")); },
            5000))
      return false;
    _phone = std::make_unique<ScriptedPhone>();
    _phone->join(_relay->base(), _link->roomId());
    // Success means the phone has parsed at least one offer; the status "Phone connected" is
    // checked by the callers.
    return QTest::qWaitFor([&] { return !_phone->offers.isEmpty(); }, 5000);
  }

  // Sorted by name and including hidden and system entries, so odd names and temporary part files
  // are counted too.
  QStringList receivedFiles() const {
    return QDir(_receive->filePath("incoming"))
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }

  void get(const QString &id) { _phone->sendJson({{"type", "get"}, {"id", id}}); }

 private slots:
  // Runs before every test: a fresh relay and receive folder keep attempts and files of one test
  // out of the next, and the short waits (50 ms after a loss, 80 ms after a refusal) keep the
  // retry tests quick.
  void init() {
    _settings = PcLink::Settings{};
    _settings.lostWait = std::chrono::milliseconds(50);
    _settings.refusedWait = std::chrono::milliseconds(80);
    _relay = std::make_unique<RoomRelay>();
    _relay->start();
    _receive = std::make_unique<QTemporaryDir>();
    _selected.clear();
    _statuses.clear();
    _received.clear();
    _token = QStringLiteral("service-token");
  }

  void cleanup() {
    // The link is disposed while the relay still runs; only then are the phone and the relay
    // destroyed.
    if (_link) testsupport::awaitOrFail(_link->dispose());
    _link.reset();
    _phone.reset();
    _relay.reset();
  }

  void joinsAndOffers() {
    // The second name holds quotes to check JSON escaping in the offer; its size spans several
    // chunks.
    _selected = {makeFile("a.png", 10), makeFile("b \"quoted\".png", 600000, 'b')};
    _selected[1].mime = QStringLiteral("image/webp");
    QVERIFY(connectPhone());
    QCOMPARE(_statuses,
             (QStringList{"Connecting…", "Scan the QR code with your phone", "Phone connected"}));
    QCOMPARE(_link->phoneUrl(), _relay->base() + "/r/" + _link->roomId());
    // The first connection attempt is the link's own: role "pc", the room it later shows, and the
    // token from the callback.
    const RoomRelay::Attempt &first = _relay->attempts().first();
    QCOMPARE(first.room, _link->roomId());
    QCOMPARE(first.role, QStringLiteral("pc"));
    QCOMPARE(first.token, QStringLiteral("service-token"));
    // Fields in the protocol's order.
    QCOMPARE(_phone->rawTexts.first(),
             "{\"type\":\"offer\",\"files\":[{\"id\":\"" + _selected[0].id.toLatin1() +
                 "\",\"name\":\"a.png\",\"size\":10,\"mime\":\"image/png\"},{\"id\":\"" +
                 _selected[1].id.toLatin1() +
                 "\",\"name\":\"b \\\"quoted\\\".png\",\"size\":600000,\"mime\":\"image/webp\"}]}");
    // A new selection is offered again; an empty one as an empty list.
    _selected.clear();
    // With the selection now empty, a new offer must still go out, carrying an empty "files"
    // array.
    _link->sendOffer();
    QTRY_COMPARE(_phone->offers.size(), 2);
    QCOMPARE(_phone->offers.last().value("files").toArray().size(), 0);
  }

  void sendsFilesInChunks_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("chunks");
    // Chunks are 262144 bytes (256 KiB): 600000 = 2 × 262144 + 75712.
    QTest::newRow("600,000 bytes")
        << qint64(600000) << QStringList{"bin:262144", "bin:262144", "bin:75712"};
    // An empty file still gets its file-start and file-end, with no binary frame between them.
    QTest::newRow("empty") << qint64(0) << QStringList{};
    QTest::newRow("exactly one chunk") << qint64(262144) << QStringList{"bin:262144"};
    // 262145 bytes give a full chunk plus a final chunk of one byte.
    QTest::newRow("one byte over") << qint64(262145) << QStringList{"bin:262144", "bin:1"};
  }

  void sendsFilesInChunks() {
    QFETCH(qint64, size);
    QFETCH(QStringList, chunks);
    _selected = {makeFile("x.png", size)};
    QVERIFY(connectPhone());
    const QString id = _selected[0].id;
    get(id);
    QTRY_VERIFY(_phone->transcript.contains("file-end:" + id));
    QCOMPARE(between(_phone->transcript, "file-start:" + id, "file-end:" + id), chunks);
    // Besides the framing, the reassembled bytes must equal the source exactly.
    QVERIFY(_phone->files.value(id) == _selected[0].bytes);
  }

  // Nothing comes between "file-start" and "file-end": neither the keep-alive that falls due
  // during the transfer nor an offer asked for meanwhile.
  void nothingInterruptsATransfer() {
    // A 5 ms keep-alive makes many pings fall due while the large file is on its way.
    _settings.keepAliveInterval = std::chrono::milliseconds(5);
    // 64 full chunks plus 5 bytes, so 65 binary frames are expected inside the transfer.
    _selected = {makeFile("big.png", 64 * 262144 + 5)};
    QVERIFY(connectPhone());
    const QString id = _selected[0].id;
    // The offer is asked for the moment the phone sees the transfer begin.
    connect(_phone.get(), &ScriptedPhone::fileStarted, this, [this] { _link->sendOffer(); });
    get(id);
    QTRY_VERIFY(_phone->transcript.contains("file-end:" + id));
    const QStringList inside = between(_phone->transcript, "file-start:" + id, "file-end:" + id);
    // 65 = 64 frames of 262144 bytes + one of 5 bytes; any ping or offer inside would raise the
    // count or fail the loop below.
    QCOMPARE(inside.size(), 65);
    for (const QString &entry : inside) QVERIFY2(entry.startsWith("bin:"), qPrintable(entry));
    // The offer and at least one ping come right after.
    QTRY_VERIFY(_phone->transcript.lastIndexOf("offer") >
                _phone->transcript.indexOf("file-end:" + id));
    // A ping after file-end shows the keep-alive was held back during the transfer, not dropped.
    QTRY_VERIFY(_phone->transcript.lastIndexOf("ping") >
                _phone->transcript.indexOf("file-end:" + id));
    QVERIFY(_phone->files.value(id) == _selected[0].bytes);
  }

  // Only the files selected at the moment of the request go out.
  void sendsOnlySelectedFiles() {
    _selected = {makeFile("a.png", 100, 'a'), makeFile("b.png", 200, 'b')};
    QVERIFY(connectPhone());
    const QString a = _selected[0].id, b = _selected[1].id;
    // The flag changes after the offer; the selection callback then leaves out a.
    _selected[0].selected = false;  // deselected after the offer
    get(a);
    get(QStringLiteral("0123456789abcdef"));  // never offered
    get(b);
    // b was asked for last and transfers go out in the order asked (as
    // aRepeatedGetIsNotQueuedAgain also shows), so by b's end any transfer of a would already be
    // visible.
    QTRY_VERIFY(_phone->transcript.contains("file-end:" + b));
    QVERIFY(!_phone->transcript.contains("file-start:" + a));
    // Exactly one transfer started: neither the deselected file nor the id that was never offered.
    QCOMPARE(_phone->transcript.filter("file-start").size(), 1);
  }

  void receivesFilesUnderSafeNames_data() {
    QTest::addColumn<QJsonValue>("name");
    QTest::addColumn<QString>("savedAs");
    QTest::newRow("plain") << QJsonValue("photo.jpg") << "photo.jpg";
    // Undefined means the key is left out of put-start, unlike 42, which is present but not text.
    QTest::newRow("no name") << QJsonValue(QJsonValue::Undefined) << "file";
    QTest::newRow("name not text") << QJsonValue(42) << "file";
    QTest::newRow("parent folders") << QJsonValue("../../x.png") << "x.png";
    QTest::newRow("absolute path") << QJsonValue("/etc/passwd") << "passwd";
    QTest::newRow("windows path") << QJsonValue("C:\\Windows\\system.ini") << "system.ini";
    // A reserved device name gets an underscore in front.
    QTest::newRow("device name") << QJsonValue("NUL") << "_NUL";
    // Each control character becomes one underscore: "a\nb\x01.txt" gives "a_b_.txt".
    QTest::newRow("control characters") << QJsonValue(QString("a\nb\x01.txt")) << "a_b_.txt";
    // 9996 n's plus ".png" make 10000 characters; the saved name keeps the extension and 116 n's,
    // 120 characters in all.
    QTest::newRow("10,000 characters")
        << QJsonValue(QString(9996, 'n') + ".png") << QString(116, 'n') + ".png";
  }

  void receivesFilesUnderSafeNames() {
    QFETCH(QJsonValue, name);
    QFETCH(QString, savedAs);
    QVERIFY(connectPhone());
    QJsonObject start{{"type", "put-start"}, {"id", "p1"}};
    if (!name.isUndefined()) start.insert("name", name);
    _phone->sendJson(start);
    // Two binary frames must be joined in order into a single file.
    _phone->sendBytes("hello ");
    _phone->sendBytes("phone");
    _phone->sendJson({{"type", "put-end"}, {"id", "p1"}});
    // put-saved is the link's acknowledgement to the phone; it is sent only once the file is in
    // place.
    QTRY_VERIFY(_phone->transcript.contains("put-saved:p1"));
    QCOMPARE(_received, QStringList{savedAs});
    QCOMPARE(receivedFiles(), QStringList{savedAs});
    QFile f(QDir(_receive->filePath("incoming")).filePath(savedAs));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("hello phone"));
    // Nothing was written outside the receive folder.
    QCOMPARE(QDir(_receive->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"incoming"});
  }

  void picturesSentAndReceivedGoToTheHistory() {
    HistoryStore store(_receive->filePath("history.sqlite"), {60000, 1000});
    // The history store must open before the link can note pictures in it.
    QVERIFY(*testsupport::awaitTask(store.open()));
    PictureHistory history(store);
    QSignalSpy noted(&history, &PictureHistory::noted);
    _selected = {makeFile("out.png", 300000, 'o')};
    QVERIFY(connectPhone());
    get(_selected[0].id);
    // A body beginning with the eight-byte PNG signature, followed by 5000 bytes.
    const QByteArray back = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'b');
    _phone->sendJson({{"type", "put-start"}, {"id", "p1"}, {"name", "back.png"}});
    _phone->sendBytes(back);
    _phone->sendJson({{"type", "put-end"}, {"id", "p1"}});
    QTRY_VERIFY(_phone->transcript.contains("put-saved:p1"));
    // Two notes: one for the file sent to the phone and one for the file received from it.
    QTRY_COMPARE(noted.size(), 2);
    const auto pictures = testsupport::awaitTask(store.pictures(HistoryFilter::all, 0, 10));
    // Pictures are keyed by the SHA-1 of their contents, so each can be matched to its source
    // bytes.
    QMap<QByteArray, QSet<HistoryEvent::Kind>> marks;
    for (const HistoryPicture &p : *pictures) marks.insert(p.sha1, p.marks);
    using Kind = HistoryEvent::Kind;
    // Each picture carries only its own kind: sent for the outgoing file, received for the
    // incoming one.
    QCOMPARE(marks, (QMap<QByteArray, QSet<Kind>>{
                        {QCryptographicHash::hash(_selected[0].bytes, QCryptographicHash::Sha1),
                         {Kind::sentToPhone}},
                        {QCryptographicHash::hash(back, QCryptographicHash::Sha1),
                         {Kind::receivedFromPhone}}}));
  }

  void receivingTheSameNameTwice() {
    QVERIFY(connectPhone());
    // Neither put has a name, so both fall back to "file"; the second must not overwrite the
    // first.
    for (const char *id : {"1", "2"}) {
      _phone->sendJson({{"type", "put-start"}, {"id", id}});
      _phone->sendBytes(id);
      _phone->sendJson({{"type", "put-end"}, {"id", id}});
    }
    QTRY_VERIFY(_phone->transcript.contains("put-saved:2"));
    // The second file gets " (1)" added to its name.
    QCOMPARE(receivedFiles(), (QStringList{"file", "file (1)"}));
    QCOMPARE(_received, (QStringList{"file", "file (1)"}));
  }

  // A second "put-start" drops the first file; its late "put-end" and stray bytes change nothing.
  void twoStartsKeepOnlyTheSecond() {
    QVERIFY(connectPhone());
    _phone->sendJson({{"type", "put-start"}, {"id", "first"}, {"name", "one.png"}});
    _phone->sendBytes("half of one");
    _phone->sendJson({{"type", "put-start"}, {"id", "second"}, {"name", "two.png"}});
    _phone->sendBytes("two");
    // A late put-end for the dropped first file must not save it.
    _phone->sendJson({{"type", "put-end"}, {"id", "first"}});
    _phone->sendJson({{"type", "put-end"}, {"id", "second"}});
    // From here on, every message is junk: bytes with no put open, text that is not JSON, a JSON
    // array, an unknown type, and a put-end whose id is a number.
    _phone->sendBytes("stray bytes");
    _phone->sendRaw("not json");
    _phone->sendRaw("[1,2]");
    _phone->sendJson({{"type", "something-new"}});
    _phone->sendJson({{"type", "put-end"}, {"id", 7}});
    QTRY_VERIFY(_phone->transcript.contains("put-saved:second"));
    QVERIFY(!_phone->transcript.contains("put-saved:first"));
    QCOMPARE(receivedFiles(), QStringList{"two.png"});
    QCOMPARE(_received, QStringList{"two.png"});
    // The link still serves after the junk.
    _selected = {makeFile("a.png", 3)};
    get(_selected[0].id);
    // The link still answers a request after all the junk.
    QTRY_VERIFY(_phone->transcript.contains("file-end:" + _selected[0].id));
  }

  // A phone that sends without end is stopped: at the size cap, or before the disk runs low.
  void receivingStopsAtTheLimits_data() {
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<qint64>("margin");
    QTest::addColumn<QString>("why");
    // Two 6-byte frames make 12 bytes, over the cap of 10.
    QTest::newRow("larger than the cap") << qint64(10) << qint64(0) << "larger than 10 bytes";
    // A margin of half the largest qint64 exceeds any disk's free space, so the free-space check
    // stops the file; the equally large cap does not.
    QTest::newRow("the disk would run low")
        << std::numeric_limits<qint64>::max() / 2 << std::numeric_limits<qint64>::max() / 2
        << "too little free space";
  }
  void receivingStopsAtTheLimits() {
    QFETCH(qint64, maxBytes);
    QFETCH(qint64, margin);
    QFETCH(QString, why);
    _settings.maxReceiveBytes = maxBytes;
    _settings.freeSpaceMargin = margin;
    QVERIFY(connectPhone());
    // The test fails if the log line giving this reason does not appear.
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression("^\\[VEXAL\\] received file stopped: " + why));
    _phone->sendJson({{"type", "put-start"}, {"id", "big"}, {"name", "big.png"}});
    _phone->sendBytes("123456");
    _phone->sendBytes("789012");
    _phone->sendJson({{"type", "put-end"}, {"id", "big"}});
    // The link goes on serving: a file asked for afterwards arrives.
    _selected = {makeFile("a.png", 3)};
    get(_selected[0].id);
    QTRY_VERIFY(_phone->transcript.contains("file-end:" + _selected[0].id));
    // Neither the stopped file nor its temporary part is left in the folder.
    QCOMPARE(receivedFiles(), QStringList());
    QVERIFY(!_phone->transcript.contains("put-saved:big"));
    QCOMPARE(_received, QStringList());
  }

  // A phone asking again for a file that is on its way does not get it twice.
  void aRepeatedGetIsNotQueuedAgain() {
    // At 128 chunks (32 MiB) the big file is still queued or on its way when the repeated requests
    // arrive.
    _selected = {makeFile("big.png", 128 * 262144), makeFile("small.png", 5, 's')};
    QVERIFY(connectPhone());
    const QString id = _selected[0].id, small = _selected[1].id;
    // Three requests for the same file while it is pending must lead to a single transfer.
    for (int i = 0; i < 3; ++i) get(id);
    QTRY_VERIFY(_phone->transcript.contains("file-end:" + id));
    // Once it is out, it may be asked for again. Transfers go out in the order asked, so when the
    // small file is through, every transfer asked for before it is too.
    get(id);
    get(small);
    // Two transfers of 32 MiB take longer than the default wait, hence the 20-second limit.
    QTRY_VERIFY_WITH_TIMEOUT(_phone->transcript.contains("file-end:" + small), 20000);
    // Two transfers: one for the first three requests, one for the request made after the first
    // had ended.
    QCOMPARE(_phone->transcript.count("file-start:" + id), 2);
    QCOMPARE(_phone->transcript.count("file-end:" + id), 2);
  }

  void leftoversOfACrashAreSwept() {
    const QString folder = _receive->filePath("incoming");
    QVERIFY(QDir().mkpath(folder));
    // A leftover named like a temporary part: the final name, 16 hex digits and the part suffix.
    QFile left(folder + "/photo.jpg.0123456789abcdef.vexal-part");
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.close();
    QFile kept(folder + "/photo.jpg");
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    startLink();
    // Checked straight after start, without waiting: the part file must already be gone, while the
    // finished photo.jpg stays.
    QCOMPARE(receivedFiles(), QStringList{"photo.jpg"});
  }

  // A relay that takes nothing any more for a whole keep-alive period is a lost connection, not
  // a wait without end behind which offers and pings pile up.
  void aRelayThatStopsReadingIsLost() {
    // With a 300 ms keep-alive, a relay that reads nothing is declared lost quickly; the 256 KiB
    // limit on waiting bytes is soon reached by the 32 MiB file.
    _settings.keepAliveInterval = std::chrono::milliseconds(300);
    _settings.maxBytesWaiting = 256 * 1024;
    _selected = {makeFile("huge.png", 128 * 262144)};
    // A bare TCP server performs the WebSocket handshake by hand and then stops reading.
    QTcpServer stalled;
    QVERIFY(stalled.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&stalled, &QTcpServer::newConnection, this, [&] {
      while (QTcpSocket *s = stalled.nextPendingConnection()) {
        ++connections;
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // peek leaves the bytes in the buffer; the handshake is answered only once the whole
          // request header has arrived.
          const QByteArray head = s->peek(16384);
          if (!head.contains("\r\n\r\n")) return;
          s->disconnect(this);
          // The key is the 24 base64 characters after the 19-character header name.
          const QByteArray key = head.mid(head.indexOf("Sec-WebSocket-Key: ") + 19, 24);
          s->write(
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
              "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
              webSocketAccept(key) + "\r\n\r\n");
          // Unmasked server frames: the phone is there and asks for the file; then this relay
          // reads nothing more.
          for (const QByteArray &text :
               {QByteArray("{\"type\":\"peer-joined\"}"),
                "{\"type\":\"get\",\"id\":\"" + _selected[0].id.toLatin1() + "\"}"})
            s->write(QByteArray(1, char(0x81)) + char(text.size()) + text);
          // A one-byte read buffer keeps Qt from draining the socket, so the link's writes back up
          // in the operating system's buffers.
          s->setReadBufferSize(1);
          s->disconnect();
        });
      }
    });
    // No phone ever joins; the forged get alone starts the huge transfer.
    makeLink(
        _receive->path(), [this] { return _selected; },
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("t"); },
        QStringLiteral("http://127.0.0.1:%1").arg(stalled.serverPort()));
    _link->start();
    QTRY_VERIFY_WITH_TIMEOUT(
        _statuses.contains(QStringLiteral("No internet connection. Retrying…")), 20000);
    // A second connection shows the link went on to connect again after declaring the loss.
    QTRY_VERIFY_WITH_TIMEOUT(connections >= 2, 20000);
  }

  // The sign-in travels in the socket's address: never in clear to another machine.
  void theTokenGoesOnlyWhereNoOneCanReadIt_data() {
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<QString>("token");
    // Over loopback the token is sent; to any other address over plain http it is sent empty and a
    // log line says so.
    QTest::newRow("the local relay") << true << "service-token";
    QTest::newRow("another address, unencrypted") << false << "";
  }
  void theTokenGoesOnlyWhereNoOneCanReadIt() {
    QFETCH(bool, loopback);
    QFETCH(QString, token);
    QString host = QStringLiteral("127.0.0.1");
    if (!loopback) {
      host.clear();
      // Takes a non-loopback IPv4 address of this machine; if there are several, the last one
      // found is used.
      for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) host = a.toString();
      if (host.isEmpty()) QSKIP("this machine has no address besides loopback");
      QTest::ignoreMessage(QtInfoMsg,
                           "[VEXAL] phone link: the relay is not encrypted, the sign-in is not "
                           "sent to it");
    }
    _relay = std::make_unique<RoomRelay>();
    // This relay listens on every IPv4 interface, so the link can reach it through the chosen
    // address.
    _relay->start(QHostAddress::AnyIPv4);
    makeLink(
        _receive->path(), [] { return QList<SharedFile>(); },
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("service-token"); },
        QStringLiteral("http://%1:%2").arg(host).arg(_relay->port()));
    _link->start();
    QTRY_VERIFY(!_relay->attempts().isEmpty());
    // The token the relay saw on the first attempt: the real one over loopback, empty otherwise.
    QCOMPARE(_relay->attempts().first().token, token);
  }

  void halfReceivedFilesAreDeleted_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("phone leaves") << "peer-left";
    QTest::newRow("relay drops") << "drop";
    QTest::newRow("session disposed") << "dispose";
  }

  void halfReceivedFilesAreDeleted() {
    QFETCH(QString, how);
    QVERIFY(connectPhone());
    _phone->sendJson({{"type", "put-start"}, {"id", "p"}, {"name", "partial.png"}});
    _phone->sendBytes("some bytes");
    // While it comes, the file has only its temporary name.
    QTRY_COMPARE(receivedFiles()
                     .filter(QRegularExpression("^partial\\.png\\.[0-9a-f]{16}\\.vexal-part$"))
                     .size(),
                 1);
    // The part file is the only entry: no final name exists before put-end.
    QCOMPARE(receivedFiles().size(), 1);
    const int statusesBefore = _statuses.size();
    if (how == "peer-left") {
      _phone->leave();
      // After the phone leaves, the link goes back to waiting for a phone.
      QTRY_COMPARE(_statuses.last(), QStringLiteral("Scan the QR code with your phone"));
    } else if (how == "drop") {
      _relay->dropAll();
    } else {
      testsupport::awaitOrFail(_link->dispose());
    }
    // In every case the part file is removed.
    QTRY_COMPARE(receivedFiles(), QStringList());
    if (how == "dispose") {
      // 200 ms exceeds both retry waits (50 ms and 80 ms), so a disposed link that still retried
      // would add a status.
      QTest::qWait(200);  // longer than the retry wait: nothing more is reported
      QCOMPARE(_statuses.size(), statusesBefore);
      // The link's socket is closed; only the phone's remains open at the relay.
      QTRY_COMPARE(_relay->openSockets(), 1);  // only the phone is left
    }
    QCOMPARE(_received, QStringList());
  }

  // A dropped relay is reached again after the short wait, in the same room.
  void reconnectsToTheSameRoom() {
    QVERIFY(connectPhone());
    _statuses.clear();
    _relay->dropAll();
    // After the drop, the short wait, then a fresh connection and a return to waiting.
    QTRY_COMPARE(_statuses, (QStringList{"No internet connection. Retrying…", "Connecting…",
                                         "Scan the QR code with your phone"}));
    // The new connection keeps the room id, so the QR code already shown stays valid.
    QCOMPARE(_relay->attempts().last().room, _link->roomId());
    // The phone comes back to the same room and is served again.
    _phone = std::make_unique<ScriptedPhone>();
    _phone->join(_relay->base(), _link->roomId());
    QTRY_VERIFY(!_phone->offers.isEmpty());
    QCOMPARE(_statuses.last(), QStringLiteral("Phone connected"));
  }

  void refusalShowsItsTextAndRetries() {
    // The relay refuses the next two connections with 403 and accepts the third.
    _relay->refuseNext(2, 403);
    startLink();
    QTRY_VERIFY(_statuses.contains(QStringLiteral("Scan the QR code with your phone")));
    QCOMPARE(
        _statuses,
        (QStringList{"Connecting…", "Send to phone isn't available for this sign-in yet. Retrying…",
                     "Connecting…", "Send to phone isn't available for this sign-in yet. Retrying…",
                     "Connecting…", "Scan the QR code with your phone"}));
    // Three attempts in the same room: two refused, then the 101 switch to WebSocket.
    QCOMPARE(_relay->attempts().size(), 3);
    for (const RoomRelay::Attempt &a : _relay->attempts()) QCOMPARE(a.room, _link->roomId());
    QCOMPARE(_relay->attempts().at(0).status, 403);
    QCOMPARE(_relay->attempts().at(2).status, 101);
  }

  void refusalWaitsLongerThanALoss() {
    _settings.refusedWait = std::chrono::seconds(30);
    _relay->refuseNext(1, 403);
    startLink();
    QTRY_VERIFY(_statuses.contains(
        QStringLiteral("Send to phone isn't available for this sign-in yet. Retrying…")));
    // 300 ms is six waits after a loss, yet no second attempt may come while the 30-second wait
    // after a refusal runs.
    QTest::qWait(300);  // several lost-connection waits
    QCOMPARE(_relay->attempts().size(), 1);
  }

  void unreachableRelayRetries() {
    // Nothing listens on this port, so every connection attempt fails.
    const QString deadBase =
        QStringLiteral("http://127.0.0.1:%1").arg(testsupport::freeLoopbackPort());
    makeLink(
        _receive->path(), [] { return QList<SharedFile>(); },
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("t"); }, deadBase);
    _link->start();
    // At least two failures show the link keeps retrying after the first.
    QTRY_VERIFY(_statuses.count(QStringLiteral("No internet connection. Retrying…")) >= 2);
    QCOMPARE(_statuses.first(), QStringLiteral("Connecting…"));
  }
};

VEXAL_TEST_MAIN(PcLinkTest)
#include "tst_pc_link.moc"
