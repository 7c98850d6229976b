// Data addresses taken apart: what counts as one, its type and marker as written, and its payload
// read as base64 or with percent escapes, refusing what is damaged.

#include "platform/data_url.h"
#include "support/test_environment.h"

#include <QTest>

// Two table-driven checks. parts checks how DataUrl::parse splits an address into type,
// parameters, marker and payload. payloads checks the two byte readings of a payload, each of
// which may fail on its own.
class TestDataUrl : public QObject {
  Q_OBJECT

 private slots:
  void parts_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<bool>("base64");
    QTest::addColumn<QString>("payload");
    QTest::newRow("picture") << "data:image/png;base64,aGk=" << true << "image/png"
                             << QStringList{"base64"} << true << "aGk=";
    // The scheme is matched whatever its case. The marker keeps its written capitals in parameters
    // and still counts as base64.
    QTest::newRow("scheme in capitals") << "DATA:image/png;BASE64,aGk=" << true << "image/png"
                                        << QStringList{"BASE64"} << true << "aGk=";
    QTest::newRow("no type") << "data:;base64,aGk=" << true << "" << QStringList{"base64"} << true
                             << "aGk=";
    QTest::newRow("text with a charset")
        << "data:text/plain;charset=utf-8,a%20b" << true << "text/plain"
        << QStringList{"charset=utf-8"} << false << "a%20b";
    // "base64" is the marker only as the last parameter. Here "x=1" follows it, so isBase64 is
    // expected false while parameters still lists both.
    QTest::newRow("the marker in the middle is no marker")
        << "data:image/png;base64;x=1,aGk=" << true << "image/png" << QStringList{"base64", "x=1"}
        << false << "aGk=";
    // The address is split at its first comma, and any later commas stay in the payload.
    QTest::newRow("a comma in the payload stays there")
        << "data:,a,b" << true << "" << QStringList{} << false << "a,b";
    QTest::newRow("no comma") << "data:image/png;base64" << false << "" << QStringList{} << false
                              << "";
    QTest::newRow("another scheme")
        << "blob:image/png;base64,aGk=" << false << "" << QStringList{} << false << "";
  }

  void parts() {
    QFETCH(QString, url);
    QFETCH(bool, parsed);
    const std::optional<DataUrl> d = DataUrl::parse(url);
    QCOMPARE(d.has_value(), parsed);
    // Rows that must not parse hold empty placeholder columns, so the check stops before reading
    // them.
    if (!parsed) return;
    QTEST(d->mimeType(), "mime");
    QTEST(d->parameters(), "parameters");
    QTEST(d->isBase64(), "base64");
    QTEST(d->payload().toString(), "payload");
  }

  void payloads_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("base64Read");
    QTest::addColumn<QByteArray>("base64");
    QTest::addColumn<bool>("percentRead");
    QTest::addColumn<QByteArray>("percent");
    QTest::newRow("base64") << "data:;base64,aGk=" << true << QByteArray("hi") << true
                            << QByteArray("aGk=");
    // The base64 reading skips white space, line ends included, while the percent reading keeps
    // every one of those bytes.
    QTest::newRow("base64 broken by line ends and spaces")
        << "data:;base64,aG\r\n k=" << true << QByteArray("hi") << true << QByteArray("aG\r\n k=");
    QTest::newRow("not base64") << "data:;base64,@@@@" << false << QByteArray() << true
                                << QByteArray("@@@@");
    // "ë" is outside the base64 alphabet, so that reading fails, while the percent reading yields
    // its two UTF-8 bytes C3 AB.
    QTest::newRow("a character beyond ASCII") << QStringLiteral("data:;base64,aG\u00ebk=") << false
                                              << QByteArray() << true << QByteArray("aG\xc3\xabk=");
    QTest::newRow("percent escapes")
        << "data:,%68%69%20there" << false << QByteArray() << true << QByteArray("hi there");
    // "%4" at the end lacks its second hex digit, so the percent reading fails. The base64 reading
    // fails too, since '%' is outside its alphabet.
    QTest::newRow("a cut escape") << "data:,ab%4" << false << QByteArray() << false << QByteArray();
    QTest::newRow("an escape that is no hex")
        << "data:,%zz" << false << QByteArray() << false << QByteArray();
    // An empty payload reads as empty bytes both ways, not as a failure.
    QTest::newRow("empty") << "data:," << true << QByteArray() << true << QByteArray();
  }

  void payloads() {
    QFETCH(QString, url);
    QFETCH(bool, base64Read);
    QFETCH(bool, percentRead);
    const std::optional<DataUrl> d = DataUrl::parse(url);
    QVERIFY(d);
    const std::optional<QByteArray> base64 = d->base64Bytes();
    QCOMPARE(base64.has_value(), base64Read);
    // The bytes are compared only when a reading succeeded, since failing rows hold an empty
    // QByteArray as a placeholder.
    if (base64) QTEST(*base64, "base64");
    const std::optional<QByteArray> percent = d->percentDecodedBytes();
    QCOMPARE(percent.has_value(), percentRead);
    if (percent) QTEST(*percent, "percent");
  }
};

VEXAL_TEST_MAIN(TestDataUrl)
#include "tst_data_url.moc"
