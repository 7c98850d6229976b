// The phone side played by a real browser engine: a page's own WebSocket joins the room through
// the relay, asks for the offered file, and sends a file back.
#include "room_relay.h"
#include "studio/phone/pc_link.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <qcoro/qcorotask.h>

namespace {

// The test replaces RELAY and ROOM with script expressions before loading this page. Text frames
// are parsed as JSON and drive the exchange. Binary frames are only measured: each chunk's length
// is pushed and its bytes are summed modulo 2^32, so the total matches a wrapping quint32 sum. The
// asked flag lets only the first non-empty offer request a file. file-end starts the upload of one
// binary frame between put-start and put-end, under a name with "../" that the test expects to be
// saved bare.
const char *kPhonePage = R"(<!doctype html><script>
window.state = { chunks: [], sum: 0, done: false, saved: false, closed: false };
const ws = new WebSocket(RELAY.replace('http', 'ws') + '/ws/' + ROOM + '?role=phone');
ws.binaryType = 'arraybuffer';
ws.onclose = () => { state.closed = true; };
ws.onmessage = (e) => {
  if (typeof e.data !== 'string') {
    const bytes = new Uint8Array(e.data);
    state.chunks.push(bytes.length);
    for (const b of bytes) state.sum = (state.sum + b) % 4294967296;
    return;
  }
  const m = JSON.parse(e.data);
  if (m.type === 'offer' && m.files.length && !state.asked) {
    state.asked = true;
    state.offered = m.files[0];
    ws.send(JSON.stringify({ type: 'get', id: m.files[0].id }));
  } else if (m.type === 'file-end') {
    state.done = true;
    ws.send(JSON.stringify({ type: 'put-start', id: 'b1', name: '../from browser.txt' }));
    ws.send(new TextEncoder().encode('bytes from the browser'));
    ws.send(JSON.stringify({ type: 'put-end', id: 'b1' }));
  } else if (m.type === 'put-saved') {
    state.saved = m.id;
  }
};
</script>)";

}  // namespace

class PhoneBrowserTest : public QObject {
  Q_OBJECT

 private slots:
  // A full round trip: the link offers one file, the page fetches it and uploads its own, then
  // both sides are torn down in the order the page needs.
  void browserPhoneReceivesAndSends() {
    RoomRelay relay;
    relay.start();
    QTemporaryDir receive;
    // Each byte is (i * 31 + 7) & 0xff, so byte 0 is 7 and byte 1 is 38. The quint32 sum wraps the
    // same way as the page's modulo sum.
    QByteArray bytes(600000, Qt::Uninitialized);
    quint32 sum = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
      bytes[i] = char((i * 31 + 7) & 0xff);
      sum += quint8(bytes[i]);
    }
    // The fields are, in order: name, MIME type, bytes, an identifier made of the first 16 hex
    // digits of the SHA-1, and the selected flag.
    const SharedFile file{
        "picture.png", "image/png", bytes,
        QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16)),
        true};
    QStringList statuses, received;
    // The link saves into the temporary folder, offers the one file, gets the token "t" from a
    // coroutine that returns at once, and joins rooms at the in-test relay.
    PcLink link(
        receive.path(), [&] { return QList<SharedFile>{file}; },
        []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("t"); },
        relay.base());
    connect(&link, &PcLink::fileReceived, this, [&](const QString &n) { received << n; });
    connect(&link, &PcLink::statusChanged, this, [&](const QString &s) { statuses << s; });
    link.start();
    // The page joins only after the link reports that it is waiting for a phone, so the room id
    // read from the link below is the one in use.
    QTRY_VERIFY(statuses.contains("Scan the QR code with your phone"));

    QWebEngineProfile profile;  // off the record: nothing stays on disk
    QWebEnginePage page(&profile);
    const QString html =
        QString::fromLatin1(kPhonePage)
            .replace("RELAY",
                     QString::fromLatin1(
                         QJsonDocument(QJsonArray{relay.base()}).toJson(QJsonDocument::Compact)) +
                         "[0]")
            .replace("ROOM", "'" + link.roomId() + "'");
    page.setHtml(html, QUrl(relay.base() + "/phone"));

    QJsonObject state;
    // runJavaScript answers asynchronously, so each call returns the state stored by an earlier
    // callback. The QTRY loops keep calling until a fresh enough value arrives.
    auto poll = [&] {
      page.runJavaScript("JSON.stringify(window.state || {})", [&](const QVariant &v) {
        state = QJsonDocument::fromJson(v.toString().toUtf8()).object();
      });
      return state;
    };
    // saved becomes "b1" only after the page has received the file and its own upload has been
    // confirmed, so this one wait covers the whole exchange.
    QTRY_VERIFY_WITH_TIMEOUT(poll().value("saved").toString() == "b1", 60000);
    QCOMPARE(statuses.last(), QStringLiteral("Phone connected"));
    QCOMPARE(state.value("offered").toObject().value("name").toString(),
             QStringLiteral("picture.png"));
    QCOMPARE(state.value("offered").toObject().value("size").toInt(), 600000);
    // 600000 bytes arrive in quarter-MiB chunks: 262144 twice, which leaves 600000 - 524288 =
    // 75712.
    QCOMPARE(state.value("chunks").toArray(), (QJsonArray{262144, 262144, 75712}));
    // JSON numbers come back as doubles. The page's sum stays below 2^32, so the conversion is
    // exact.
    QCOMPARE(quint32(state.value("sum").toDouble()), sum);
    QCOMPARE(received, QStringList{"from browser.txt"});
    QFile back(QDir(receive.path()).filePath("from browser.txt"));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray("bytes from the browser"));
    // The page's socket is closed and the page emptied before it goes: this engine version
    // corrupts its heap when a page is destroyed with a WebSocket still open.
    page.runJavaScript("ws.close()");
    // The page's closed flag is set only by the socket's close event, so this wait ends after the
    // close has completed.
    QTRY_VERIFY_WITH_TIMEOUT(poll().value("closed").toBool(), 10000);
    QSignalSpy blank(&page, &QWebEnginePage::loadFinished);
    // The spy confirms that about:blank finished loading, replacing the page's script, before the
    // page object is destroyed.
    page.setUrl(QUrl("about:blank"));
    QTRY_COMPARE(blank.size(), 1);
    testsupport::awaitOrFail(link.dispose());
  }
};

VEXAL_TEST_MAIN(PhoneBrowserTest)
#include "tst_phone_browser.moc"
