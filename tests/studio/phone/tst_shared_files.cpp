/*
 * Tests how shared-file lists are built from page items, saved image paths and picked file paths,
 * with a local recording HTTP server standing in for the page's image hosts. Each test gets a
 * fresh server and resets the global image fetch limit in init, so a test that lowers the limit
 * cannot affect the others. Each result is reduced by describe to "name mime size" strings with
 * the time stamp masked, so one expected list holds whenever the test runs. The expected lists pin
 * down the rules: which inputs are skipped, how page images are numbered, and that repeated bytes
 * are listed once.
 */
#include "studio/phone/shared_files.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

namespace {

QJsonObject item(const QString &src) { return QJsonObject{{"src", src}}; }

// The header sits between "data:" and the comma, so "image/gif;base64" with "GIF" gives
// "data:image/gif;base64,R0lG".
QString dataUrl(const QByteArray &mimeHeader, const QByteArray &bytes) {
  return QString::fromLatin1("data:" + mimeHeader + "," + bytes.toBase64());
}

// Returns the full path under dir, ready to pass as a saved or picked path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
  QFile f(dir.filePath(name));
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return f.fileName();
}

// "name mime size" of each record, with the page images' time stamp written as STAMP.
QStringList describe(const QList<SharedFile> &files) {
  // Matches "vexal-" followed by eight digits, a dash and six digits, the part of a page image's
  // name that changes with the clock.
  static const QRegularExpression stamp(QStringLiteral("^vexal-\\d{8}-\\d{6}-"));
  QStringList out;
  for (const SharedFile &f : files) {
    QString name = f.name;
    name.replace(stamp, QStringLiteral("vexal-STAMP-"));
    // For example "vexal-STAMP-1.png image/png 8", where 8 is the byte count.
    out << QStringLiteral("%1 %2 %3").arg(name, f.mime).arg(f.bytes.size());
  }
  return out;
}

}  // namespace

class SharedFilesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<RecordingHttpServer> _http;

 private slots:
  // The fetch limit is a shared global that slowImageIsLeftOut lowers to 200 ms, so it is set back
  // to 15 seconds before every test.
  void init() {
    _http = std::make_unique<RecordingHttpServer>();
    _http->start();
    sharedImageFetchLimit = std::chrono::seconds(15);
  }
  // Destroying the server drops its scripted routes and recorded requests before the next test.
  void cleanup() { _http.reset(); }

  void hashes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("id");
    // Each row fixes the 16-character id that _idOf gives for those bytes; empty input still has
    // an id.
    QTest::newRow("abc") << QByteArray("abc") << "a9993e364706816a";
    QTest::newRow("empty") << QByteArray() << "da39a3ee5e6b4b0d";
  }
  void hashes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, id);
    QCOMPARE(detail::_idOf(bytes), id);
  }

  void httpImageTypes_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("described");  // empty: skipped
    // Any parameter after ';' is dropped and the type is lower-cased. A missing type is saved as
    // jpg and image/jpeg, and a text/html reply yields no file. The size 3 is the length of the
    // body "img".
    QTest::newRow("webp with a parameter")
        << QByteArray("image/webp; charset=binary") << "vexal-STAMP-1.webp image/webp 3";
    QTest::newRow("png") << QByteArray("image/png") << "vexal-STAMP-1.png image/png 3";
    QTest::newRow("upper case") << QByteArray("IMAGE/GIF") << "vexal-STAMP-1.gif image/gif 3";
    QTest::newRow("no content type") << QByteArray() << "vexal-STAMP-1.jpg image/jpeg 3";
    QTest::newRow("web page") << QByteArray("text/html; charset=utf-8") << "";
  }

  void httpImageTypes() {
    QFETCH(QByteArray, contentType);
    QFETCH(QString, described);
    _http->on("GET", "/img", {ScriptedReply::Kind::Answer, 200, "img", contentType});
    const auto files =
        testsupport::awaitOrFail(buildSharedFiles({item(_http->baseUrl() + "/img")}, {}));
    QCOMPARE(describe(files), described.isEmpty() ? QStringList() : QStringList{described});
    if (!files.isEmpty()) {
      QVERIFY(files.first().selected);
      QCOMPARE(files.first().id, detail::_idOf("img"));
    }
    // Exactly one request per item, made without the cookie header.
    QCOMPARE(_http->requests().size(), 1);
    QVERIFY(!_http->requests().first().hasHeader("cookie"));
  }

  // Skipped items leave the counter alone; duplicates keep their first occurrence, page images
  // ahead of saved ones.
  void pageItemsAndSavedImages() {
    QTemporaryDir dir;
    const QByteArray png("\x89PNG-one"), jpg("JPEG-two"), other("saved-only");
    _http->on("GET", "/page.html", {ScriptedReply::Kind::Answer, 200, "<html>", "text/html"});
    _http->on("GET", "/missing.png", {ScriptedReply::Kind::Answer, 404, "no", "image/png"});
    _http->on("GET", "/empty.png", {ScriptedReply::Kind::Answer, 200, "", "image/png"});
    _http->on("GET", "/two.jpg", {ScriptedReply::Kind::Answer, 200, jpg, "image/jpeg"});
    const QJsonArray items{
        QJsonValue("not an object"),
        QJsonObject{{"src", 5}},
        item(_http->baseUrl() + "/page.html"),
        item("data:image/svg+xml,<svg/>"),
        item("data:image/png;base64,@@not base64@@"),
        item("data:image/png;base64"),
        item("blob:http://x/1"),
        item(_http->baseUrl() + "/missing.png"),
        item(_http->baseUrl() + "/empty.png"),
        item(dataUrl("image/png;base64", png)),
        item(_http->baseUrl() + "/two.jpg"),
        item(dataUrl("image/png;base64", png)),  // the same bytes again
    };
    const QStringList saved{writeFile(dir, "again.png", png), writeFile(dir, "kept.webp", other),
                            dir.filePath("deleted.png")};
    const auto files = testsupport::awaitOrFail(buildSharedFiles(items, saved));
    // Nine items before the first PNG yield nothing, yet it is still number 1. The saved again.png
    // repeats its bytes and is dropped. kept.webp keeps its own file name, and the missing
    // deleted.png is skipped.
    QCOMPARE(describe(files),
             (QStringList{"vexal-STAMP-1.png image/png 8", "vexal-STAMP-2.jpg image/jpeg 8",
                          "kept.webp image/webp 10"}));
    QVERIFY(files.at(0).bytes == png && files.at(1).bytes == jpg && files.at(2).bytes == other);
    // All page images of one call share one time stamp.
    QCOMPARE(files.at(0).name.left(21), files.at(1).name.left(21));
  }

  // Pictures read while the window was open (here the first and the third) and those read after
  // it make one list: numbered by their place on the page, the same bytes listed once.
  void picturesReadAheadJoinTheRest() {
    const QByteArray png("\x89PNG-one"), jpg("JPEG-two"), gif("GIF-three");
    _http->on("GET", "/two.jpg", {ScriptedReply::Kind::Answer, 200, jpg, "image/jpeg"});
    const QVariantList items{QVariantMap{{"src", dataUrl("image/png;base64", png)}},
                             QVariantMap{{"src", _http->baseUrl() + "/two.jpg"}},
                             QVariantMap{{"src", dataUrl("image/png;base64", png)}},
                             QVariantMap{{"src", dataUrl("image/gif;base64", gif)}}};
    // Items 0 and 2 are handed over as already read; the build step reads items 1 and 3 itself.
    PageItemsAhead ahead;
    ahead.take(0, items.at(0));
    ahead.take(2, items.at(2));
    const auto files = testsupport::awaitOrFail(buildSharedFilesFromCollected(items, {}, &ahead));
    // The GIF is item 3 and becomes number 4: the repeated PNG at item 2 is dropped but still uses
    // number 3.
    QCOMPARE(describe(files),
             (QStringList{"vexal-STAMP-1.png image/png 8", "vexal-STAMP-2.jpg image/jpeg 8",
                          "vexal-STAMP-4.gif image/gif 9"}));
    QVERIFY(files.at(0).bytes == png && files.at(1).bytes == jpg && files.at(2).bytes == gif);
    QCOMPARE(files.at(0).id, detail::_idOf(png));
    QCOMPARE(files.at(1).id, detail::_idOf(jpg));
  }

  // The page's Base64 text as the controller collects it (variant maps): padded or not, white
  // space skipped as browsers skip it, and nothing for text outside the alphabet or padding in
  // the middle.
  void collectedBase64_data() {
    QTest::addColumn<QString>("base64");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("padded") << "aGk=" << QByteArray("hi");
    QTest::newRow("two pads") << "aA==" << QByteArray("h");
    QTest::newRow("unpadded") << "aGk" << QByteArray("hi");
    QTest::newRow("whole groups") << "aGlnaA" << QByteArray("high");
    // "aGlna" has 5 characters, which leaves one character that cannot form a byte. The 6
    // characters of "aGlnaA" give the 4 bytes "high".
    QTest::newRow("padding in the middle") << "aG=k" << QByteArray();
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("aGk\u00e9") << QByteArray();
    QTest::newRow("space and line end") << "aG k\r\n" << QByteArray("hi");
    QTest::newRow("one stray character") << "aGlna" << QByteArray();
  }
  void collectedBase64() {
    QFETCH(QString, base64);
    QFETCH(QByteArray, bytes);
    const QVariantList items{QVariantMap{{"src", "data:image/png;base64," + base64}}};
    const auto files = testsupport::awaitOrFail(buildSharedFilesFromCollected(items, {}));
    // An empty expected value means the item was skipped and no file came back.
    QCOMPARE(files.isEmpty() ? QByteArray() : files.first().bytes, bytes);
  }

  void slowImageIsLeftOut() {
    // The hanging reply is given up after 200 ms; the GIF after it is still number 1.
    sharedImageFetchLimit = std::chrono::milliseconds(200);
    _http->on("GET", "/slow.png", ScriptedReply::hang());
    const auto files = testsupport::awaitOrFail(buildSharedFiles(
        {item(_http->baseUrl() + "/slow.png"), item(dataUrl("image/gif;base64", "GIF"))}, {}));
    QCOMPARE(describe(files), QStringList{"vexal-STAMP-1.gif image/gif 3"});
  }

  void pickedFiles() {
    QTemporaryDir dir;
    // The missing path and the directory are skipped. copy.bin has the same bytes as notes.pdf and
    // is dropped as a repeat. The type comes from the extension regardless of case, while
    // photo.JPG keeps its own spelling.
    const QStringList paths{writeFile(dir, "notes.pdf", "%PDF"), dir.filePath("gone.png"),
                            writeFile(dir, "copy.bin", "%PDF"), writeFile(dir, "photo.JPG", "jpeg"),
                            dir.path()};
    const auto files = testsupport::awaitOrFail(sharedFilesFromPaths(paths));
    QCOMPARE(describe(files),
             (QStringList{"notes.pdf application/pdf 4", "photo.JPG image/jpeg 4"}));
    QVERIFY(!files.first().isImage());
    QVERIFY(files.last().isImage());
    // An empty path list gives an empty result.
    QVERIFY(testsupport::awaitOrFail(sharedFilesFromPaths({})).isEmpty());
  }
};

VEXAL_TEST_MAIN(SharedFilesTest)
#include "tst_shared_files.moc"
