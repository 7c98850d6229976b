/*
 * Tests a WebSocket frame reader and writer. Reader cases build server frames field by field with
 * serverFrame. Each input is fed to a Codec in one piece, one byte at a time and in seeded random
 * pieces. outcome reduces what comes out to strings, so all three reads are compared with the same
 * expected list built with msg. Messages come before any failure code, because outcome drains
 * messages before it checks failed(). Writer cases check encodeFrame's header for every length
 * form, and check that applyMask gives the same bytes when a payload is masked in pieces.
 */
#include "studio/phone/websocket_frame_codec.h"
#include "support/test_environment.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

using Codec = WebSocketFrameCodec;
using Kind = Codec::Message::Kind;

namespace {

// A frame as a server writes it (unmasked unless asked), with every field under the test's control.
QByteArray serverFrame(quint8 opcode, const QByteArray &payload, bool fin = true, quint8 rsv = 0,
                       bool masked = false, int lengthForm = -1) {
  QByteArray f;
  // The first byte holds FIN in its top bit, the reserved bits shifted into bits 4 to 6 and the
  // opcode in the low four bits; rsv 4 gives 0x40 and rsv 2 gives 0x20, and the reader must reject
  // both.
  f.append(char((fin ? 0x80 : 0) | (rsv << 4) | opcode));
  const qint64 n = payload.size();
  // lengthForm -1 picks the shortest form the size allows: 5 bytes take form 0, 300 bytes take 126
  // and 70000 bytes take 127. Passing 127 forces the 8-byte length even for a short payload.
  const int form = lengthForm >= 0 ? lengthForm : (n < 126 ? 0 : n <= 0xFFFF ? 126 : 127);
  const char maskBit = masked ? char(0x80) : char(0);
  if (form == 0) {
    // Unless a form is forced, this is reached only for n below 126, so n fits in the low seven
    // bits beside the mask bit.
    f.append(char(maskBit | n));
  } else if (form == 126) {
    f.append(char(maskBit | 126));
    char b[2];
    qToBigEndian(quint16(n), b);
    f.append(b, 2);
  } else {
    f.append(char(maskBit | 127));
    char b[8];
    qToBigEndian(quint64(n), b);
    f.append(b, 8);
  }
  QByteArray body = payload;
  if (masked) {
    // A fixed key keeps masked frames the same on each run; servers must not mask, so such frames
    // exist here only to be rejected.
    const std::array<quint8, 4> key{1, 2, 3, 4};
    f.append(reinterpret_cast<const char *>(key.data()), 4);
    Codec::applyMask(body.data(), body.size(), key);
  }
  return f + body;
}

QByteArray closeBody(quint16 code, const QByteArray &reason = {}) {
  char b[2];
  qToBigEndian(code, b);
  return QByteArray(b, 2) + reason;
}

QByteArray bytesOf(qint64 n) {
  QByteArray b(n, Qt::Uninitialized);
  // Gives varied but repeatable bytes, so payloads of different sizes hash differently and a byte
  // in the wrong place changes the hash.
  for (qint64 i = 0; i < n; ++i) b[i] = char(i * 7 + 3);
  return b;
}

// What a reader made of its input, in a form that compares and prints.
QStringList outcome(Codec &codec) {
  // Messages come first and any failure last, so a case shows what was delivered before a fault.
  QStringList out;
  while (codec.hasMessage()) {
    const Codec::Message m = codec.takeMessage();
    // Indexed by int(m.kind), so this array must keep the order of Kind's values.
    static const char *names[] = {"text", "binary", "ping", "pong", "close"};
    // Each message becomes its kind, its size and the first 8 hex digits of its MD5, for example
    // text:5:<hash> for Hello, which tells payloads apart and still prints readably.
    QString line = QString::fromLatin1(names[int(m.kind)]) + u':' +
                   QString::number(m.payload.size()) + u':' +
                   QString::fromLatin1(QCryptographicHash::hash(m.payload, QCryptographicHash::Md5).toHex().left(8));
    // A close also shows its parsed code and reason, for example :1001:bye.
    if (m.kind == Kind::close) line += QStringLiteral(":%1:%2").arg(m.closeCode).arg(m.closeReason);
    out.append(line);
  }
  if (codec.failed()) out.append(QStringLiteral("failed:%1").arg(codec.failureCode()));
  return out;
}

// Must build the same prefix as outcome, since the expected rows are compared with its lines as
// strings.
QString msg(const char *kind, const QByteArray &payload) {
  return QString::fromLatin1(kind) + u':' + QString::number(payload.size()) + u':' +
         QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Md5).toHex().left(8));
}

}  // namespace

class WebSocketFrameCodecTest : public QObject {
  Q_OBJECT

 private slots:
  // Every case is read three ways: in one piece, byte by byte and in random pieces. A reader
  // that loses its place between pieces gives different messages.
  void reader_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QStringList>("expected");
    // 64 MiB is far above every payload here, so rows given this limit never hit it.
    const qint64 big = 64 * 1024 * 1024;
    const QByteArray hello("Hello");
    QTest::newRow("text") << serverFrame(1, hello) << big << QStringList{msg("text", hello)};
    QTest::newRow("empty binary") << serverFrame(2, {}) << big << QStringList{msg("binary", {})};
    const QByteArray b300 = bytesOf(300), b70k = bytesOf(70000);
    QTest::newRow("16-bit length") << serverFrame(2, b300) << big << QStringList{msg("binary", b300)};
    QTest::newRow("64-bit length") << serverFrame(2, b70k) << big << QStringList{msg("binary", b70k)};
    // Five bytes sent with the 8-byte length: the reader must accept a length that is not in its
    // shortest form.
    QTest::newRow("non-minimal length form") << serverFrame(2, hello, true, 0, false, 127) << big
                                             << QStringList{msg("binary", hello)};
    QTest::newRow("two messages")
        << serverFrame(1, "a") + serverFrame(2, b300) << big << QStringList{msg("text", "a"), msg("binary", b300)};
    // "é" is split between two fragments: only the whole message must be UTF-8.
    const QByteArray e = QByteArray("caf\xc3\xa9!");
    // A ping may arrive between fragments, and it is delivered first because the text message
    // completes only with its final fragment. The first fragment ends with the character's lead
    // byte and the middle one holds only its last byte.
    QTest::newRow("fragments with a ping between")
        << serverFrame(1, e.left(4), false) + serverFrame(9, "p") + serverFrame(0, e.mid(4, 1), false) +
               serverFrame(0, e.mid(5))
        << big << QStringList{msg("ping", "p"), msg("text", e)};
    QTest::newRow("pong") << serverFrame(10, "x") << big << QStringList{msg("pong", "x")};
    // The text frame after the close yields no message.
    QTest::newRow("close with reason") << serverFrame(8, closeBody(1001, "bye")) + serverFrame(1, "ignored")
                                       << big << QStringList{msg("close", closeBody(1001, "bye")) + ":1001:bye"};
    // An empty close body is reported as code 1005 with no reason, while 1005 sent on the wire is
    // a fault in a later row.
    QTest::newRow("close without code") << serverFrame(8, {}) << big << QStringList{msg("close", {}) + ":1005:"};
    QTest::newRow("close with an application code") << serverFrame(8, closeBody(4000))
                                                    << big << QStringList{msg("close", closeBody(4000)) + ":4000:"};
    // Protocol faults.
    QTest::newRow("masked frame") << serverFrame(1, hello, true, 0, true) << big << QStringList{"failed:1002"};
    QTest::newRow("reserved bit") << serverFrame(1, hello, true, 4) << big << QStringList{"failed:1002"};
    QTest::newRow("unknown data opcode") << serverFrame(3, hello) << big << QStringList{"failed:1002"};
    QTest::newRow("unknown control opcode") << serverFrame(11, {}) << big << QStringList{"failed:1002"};
    QTest::newRow("fragmented ping") << serverFrame(9, "p", false) << big << QStringList{"failed:1002"};
    // 126 bytes is the first size that needs the extended length form, and a control frame may not
    // be that long.
    QTest::newRow("long ping") << serverFrame(9, bytesOf(126)) << big << QStringList{"failed:1002"};
    QTest::newRow("continuation first") << serverFrame(0, hello) << big << QStringList{"failed:1002"};
    QTest::newRow("new message inside a fragmented one")
        << serverFrame(1, "a", false) + serverFrame(2, "b") << big << QStringList{"failed:1002"};
    QTest::newRow("text not UTF-8") << serverFrame(1, "\xff\xfe") << big << QStringList{"failed:1007"};
    QTest::newRow("text cut inside a character") << serverFrame(1, "caf\xc3") << big << QStringList{"failed:1007"};
    QTest::newRow("close of one byte") << serverFrame(8, "\x03") << big << QStringList{"failed:1002"};
    QTest::newRow("close code 1005 on the wire") << serverFrame(8, closeBody(1005)) << big << QStringList{"failed:1002"};
    QTest::newRow("close code 999") << serverFrame(8, closeBody(999)) << big << QStringList{"failed:1002"};
    QTest::newRow("close reason not UTF-8") << serverFrame(8, closeBody(1000, "\xc3")) << big << QStringList{"failed:1007"};
    // The limit is inclusive: 1000 bytes pass against a limit of 1000, and 1001 bytes fail.
    QTest::newRow("message over the limit") << serverFrame(2, bytesOf(1001)) << qint64(1000) << QStringList{"failed:1009"};
    QTest::newRow("message at the limit") << serverFrame(2, bytesOf(1000)) << qint64(1000)
                                          << QStringList{msg("binary", bytesOf(1000))};
    // Each fragment is under the limit but together they make 600 + 401 = 1001 bytes, so the limit
    // applies to the whole message.
    QTest::newRow("fragments over the limit")
        << serverFrame(2, bytesOf(600), false) + serverFrame(0, bytesOf(401)) << qint64(1000) << QStringList{"failed:1009"};
    QByteArray huge = serverFrame(2, {}, true, 0, false, 127);
    // Byte 2 is the first of the eight length bytes, so this sets the length's top bit; the reader
    // must call that a protocol fault even under the big limit.
    huge[2] = char(0x80);  // length with its top bit set
    QTest::newRow("length top bit") << huge << big << QStringList{"failed:1002"};
    // rsv 2 sets a reserved bit on the second frame, and the first message must still come out.
    QTest::newRow("messages before a fault are kept")
        << serverFrame(1, "ok") + serverFrame(1, "x", true, 2) << big << QStringList{msg("text", "ok"), "failed:1002"};
  }

  // The same expected list must come out of all three reads.
  void reader() {
    QFETCH(QByteArray, input);
    QFETCH(qint64, limit);
    QFETCH(QStringList, expected);

    Codec whole(limit);
    whole.feed(input);
    QCOMPARE(outcome(whole), expected);

    Codec bytewise(limit);
    // Feeding one byte at a time makes the reader stop inside every header field and every
    // payload.
    for (char c : input) bytewise.feed(QByteArrayView(&c, 1));
    QCOMPARE(outcome(bytewise), expected);

    // A fixed seed makes the random pieces the same on every run, so a failure repeats.
    QRandomGenerator rng(42);
    for (int round = 0; round < 20; ++round) {
      Codec pieces(limit);
      qsizetype pos = 0;
      while (pos < input.size()) {
        // bounded(300) gives 0 to 299, so pieces are 1 to 300 bytes long, cut short at the end of
        // the input.
        const qsizetype n = qMin<qsizetype>(input.size() - pos, 1 + rng.bounded(300));
        pieces.feed(QByteArrayView(input).sliced(pos, n));
        pos += n;
      }
      QCOMPARE(outcome(pieces), expected);
    }
  }

  // The masked "Hello" of RFC 6455 section 5.7.
  void encodesTheKnownExample() {
    // The explicit key makes the masked bytes predictable, so the whole frame can be compared with
    // fixed hex.
    const QByteArray frame = Codec::encodeFrame(Codec::Opcode::text, "Hello", {0x37, 0xfa, 0x21, 0x3d});
    QCOMPARE(frame.toHex(), QByteArray("818537fa213d7f9f4d5158"));
  }

  void encodesEveryLengthForm_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("head");  // first bytes up to the mask key
    // Sizes sit on either side of each switch of length form: 125 and 126, 65535 and 65536. Each
    // head is the first byte, then the length byte with its mask bit set, then any 2- or 8-byte
    // big-endian length.
    QTest::newRow("0") << qint64(0) << QByteArray::fromHex("8280");
    QTest::newRow("125") << qint64(125) << QByteArray::fromHex("82fd");
    QTest::newRow("126") << qint64(126) << QByteArray::fromHex("82fe007e");
    QTest::newRow("65535") << qint64(65535) << QByteArray::fromHex("82feffff");
    QTest::newRow("65536") << qint64(65536) << QByteArray::fromHex("82ff0000000000010000");
    QTest::newRow("262144") << qint64(262144) << QByteArray::fromHex("82ff0000000000040000");
  }

  void encodesEveryLengthForm() {
    QFETCH(qint64, size);
    QFETCH(QByteArray, head);
    const QByteArray payload = bytesOf(size);
    const std::array<quint8, 4> key{0xa1, 0x02, 0xb3, 0x44};
    const QByteArray frame = Codec::encodeFrame(Codec::Opcode::binary, payload, key);
    QCOMPARE(frame.left(head.size()).toHex(), head.toHex());
    // A client frame is the head, a 4-byte key, then exactly as many bytes as the payload.
    QCOMPARE(frame.size(), head.size() + 4 + size);
    QCOMPARE(frame.mid(head.size(), 4), QByteArray("\xa1\x02\xb3\x44"));
    QByteArray body = frame.mid(head.size() + 4);
    // Masking again with the same key must give back the payload, so applyMask must undo itself.
    Codec::applyMask(body.data(), body.size(), key);
    QVERIFY(body == payload);
  }

  // Masking in pieces at any offset gives the same bytes as masking the whole.
  void masksInPieces() {
    const QByteArray payload = bytesOf(1000);
    const std::array<quint8, 4> key{9, 8, 7, 6};
    QByteArray whole = payload;
    Codec::applyMask(whole.data(), whole.size(), key);
    for (int cut : {1, 3, 5, 8, 13, 999}) {
      QByteArray parts = payload;
      // The last argument is where the piece starts in the payload, so the key lines up as it
      // would in one pass. Cuts of 1, 3, 5 and 13 are not multiples of four, and a cut of 999
      // leaves a one-byte piece.
      Codec::applyMask(parts.data(), cut, key, 0);
      Codec::applyMask(parts.data() + cut, parts.size() - cut, key, cut);
      QVERIFY2(parts == whole, qPrintable(QString::number(cut)));
    }
  }
};

VEXAL_TEST_MAIN(WebSocketFrameCodecTest)
#include "tst_websocket_frame_codec.moc"
