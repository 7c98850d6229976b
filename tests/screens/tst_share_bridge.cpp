// The host side of page shares: how a shared data URL is read, the files written to the
// temporary folder and handed to the share sheet, the cover's texts, the subject, and the shares
// that fail. Links are fetched from a real HTTP server on loopback.

#include "held_share.h"
#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "screens/webapp/page_handover.h"
#include "screens/webapp/share_bridge.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using webapp::ShareBridge;

namespace {

// Reads a whole file back for comparison. A file that cannot be opened gives an empty array, so a
// missing copy fails any check that expects content.
QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every permission bit of the group and of others.
constexpr QFile::Permissions kOthersAndGroup = QFile::Permissions(0x0077);

}  // namespace

// Each test builds its own bridge, whose screen callbacks append to the lists below. init
// registers a fresh HeldShare, so request counts and the hold and answer settings start over in
// every test.
class ShareBridgeTest : public QObject {
  Q_OBJECT

  QTemporaryDir _temp;
  // Started once in initTestCase. Its scripted routes stay in place for every test in the class.
  testsupport::RecordingHttpServer _server;
  // The base URL returned by start(). An empty value fails initTestCase before any test runs.
  QString _base;
  // Not owning: after registerShare the Platform holds the HeldShare. It is replaced in init and
  // set to null in the one failures row that unregisters the share.
  HeldShare *_share = nullptr;
  // What the bridge showed: cover texts in order ("-" when the cover went away), notices.
  QStringList _covers;
  // Success notices. Tests compare its size to tell a confirmed share from one that was dismissed,
  // unavailable or failed.
  QStringList _confirms;
  // Failure notices. The failures test expects exactly one and matches it by prefix.
  QStringList _fails;
  // Read by the screen's shown callback on every call, so a test can change it while a share is
  // still pending.
  bool _shown = true;  // whether the bridge's screen is on show

  // The test server lives on loopback, which a developer build opens.
  std::unique_ptr<ShareBridge> bridge(bool loopbackOpen = true) {
    // Every callback captures this, so a bridge must not outlive the test object. Each test keeps
    // it in a local unique_ptr.
    ShareBridge::Screen screen;
    screen.shown = [this] { return _shown; };
    screen.setCover = [this](bool on, const QString &status) {
      // A removed cover is recorded as "-", so the last entry tells whether the cover was cleared
      // at the end.
      _covers << (on ? status : QStringLiteral("-"));
    };
    screen.confirm = [this](const QString &text) { _confirms << text; };
    screen.fail = [this](const QString &text) { _fails << text; };
    FetchLimits limits;
    // With loopback closed, links to the recording server are refused as not public; one failures
    // row checks this.
    limits.allowLoopback = loopbackOpen;
    return std::make_unique<ShareBridge>(std::move(screen), limits);
  }

 private slots:
  // TMPDIR is set before the known folders are registered, so the share folder is created inside
  // _temp. preparesEachFileInOrder compares the folder against _temp.
  void initTestCase() {
    QVERIFY(_temp.isValid());
    // The known folders' temporary folder follows TMPDIR.
    qputenv("TMPDIR", QFile::encodeName(_temp.path()));
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
    _base = _server.start();
    QVERIFY(!_base.isEmpty());
    // The routes cover four cases: an ordinary image, a type with a parameter, a 404, and a body
    // cut short after its 200.
    _server.on("GET", "/pic.webp",
               {testsupport::ScriptedReply::Kind::Answer, 200, "WEBP", "image/webp"});
    // The parameter after ';' must be dropped. The shared file records "application/x-odd", and
    // since that type has no table entry its extension falls back to .jpg.
    _server.on("GET", "/odd",
               {testsupport::ScriptedReply::Kind::Answer, 200, "ODD",
                "application/x-odd; charset=binary"});
    _server.on("GET", "/missing", testsupport::ScriptedReply::text(404, "gone"));
    _server.on("GET", "/cut.png", testsupport::ScriptedReply::cutShort("PNG!", "image/png"));
  }

  // Registering a new share replaces the previous one, so each test sees zero requests. The
  // recording lists and _shown are reset with it.
  void init() {
    auto share = std::make_unique<HeldShare>();
    _share = share.get();
    Platform::registerShare(std::move(share));
    _covers.clear();
    _confirms.clear();
    _fails.clear();
    _shown = true;
  }

  // A share that ends while its screen is away (the user went back) still ends: no cover is
  // left, and the next share is heard.
  void aShareEndsWhileTheScreenIsAway() {
    auto b = bridge();
    // hold keeps the share request pending until release(), which leaves room to hide the screen
    // while the sheet is open.
    _share->hold = true;
    auto first = b->shareFile("data:image/png;base64,aGk=", std::nullopt);
    // QTRY is needed because the data URL is read asynchronously before the request reaches the
    // share.
    QTRY_COMPARE(_share->requests.size(), 1);
    _shown = false;
    _share->release();
    QVERIFY(testsupport::awaitTask(std::move(first)));
    QVERIFY(!b->isSharing());
    QCOMPARE(_covers.last(), QStringLiteral("-"));
    _shown = true;
    _share->hold = false;
    // With hold cleared the request returns at once. A second recorded request shows the bridge
    // accepted a new share after the hidden one ended.
    QVERIFY(testsupport::awaitTask(b->shareFile("data:image/png;base64,aGk=", std::nullopt)));
    QCOMPARE(_share->requests.size(), 2);
  }

  // matched says whether the URL parses at all; the other columns are checked only on matched
  // rows. failed means the error text is non-empty.
  void dataUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("failed");
    QTest::newRow("png") << "data:image/png;base64,aGVsbG8=" << true << "image/png"
                         << ".png" << QByteArray("hello") << false;
    // With no type given, the type defaults to image/jpeg.
    QTest::newRow("no type") << "data:;base64,aGk=" << true << "image/jpeg"
                             << ".jpg" << QByteArray("hi") << false;
    // The payload is read as base64 even without the ";base64" marker.
    QTest::newRow("no base64 marker, still base64")
        << "data:text/plain,aGk=" << true << "text/plain"
        << ".txt" << QByteArray("hi") << false;
    // A type missing from the extension table keeps its type but gets .jpg.
    QTest::newRow("type outside the table") << "data:image/heic;base64,aGk=" << true << "image/heic"
                                            << ".jpg" << QByteArray("hi") << false;
    QTest::newRow("empty payload") << "data:image/gif;base64," << true << "image/gif"
                                   << ".gif" << QByteArray() << false;
    // Any parameter other than base64 makes the URL unmatched, not failed.
    QTest::newRow("extra parameter") << "data:image/png;charset=x;base64,aGk=" << false << ""
                                     << "" << QByteArray() << false;
    QTest::newRow("no comma") << "data:image/png;base64" << false << ""
                              << "" << QByteArray() << false;
    // A bad payload still matches, but carries an error and empty bytes.
    QTest::newRow("not base64") << "data:image/png;base64,@@@@" << true << "image/png"
                                << ".png" << QByteArray() << true;
  }
  void dataUrls() {
    QFETCH(QString, url);
    QFETCH(bool, matched);
    const webapp::ShareData d = webapp::readShareDataUrl(url, ShareBridge::kMaxFileBytes);
    QCOMPARE(d.matched, matched);
    // Unmatched rows stop here; their remaining columns are never fetched.
    if (!matched) return;
    QFETCH(QString, mimeType);
    QFETCH(QString, extension);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, failed);
    QCOMPARE(d.mimeType, mimeType);
    QCOMPARE(webapp::sharedExtension(d.mimeType), extension);
    QCOMPARE(d.bytes, bytes);
    QCOMPARE(!d.error.isEmpty(), failed);
  }

  // An unpadded payload's last characters carry bytes too: what is read never passes the cap.
  void dataUrlsStayWithinTheCap() {
    // Caps of 4 and 5 sit one below and exactly at the payload's five bytes. Going over gives an
    // error and no bytes at all; an exact fit is accepted.
    const QString url = QStringLiteral("data:image/png,aGVsbG8");  // "hello", 5 bytes
    QVERIFY(!webapp::readShareDataUrl(url, 4).error.isEmpty());
    QVERIFY(webapp::readShareDataUrl(url, 4).bytes.isEmpty());
    QCOMPARE(webapp::readShareDataUrl(url, 5).bytes, QByteArray("hello"));
    QString error;
    // readDownloadDataUrl reports failure with a false result and the error out-parameter, not
    // with a field on the result.
    QVERIFY(!webapp::readDownloadDataUrl(url, 4, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(webapp::readDownloadDataUrl(url, 5, &error)->bytes, QByteArray("hello"));
  }

  // Files are taken in order; what cannot be used is skipped and keeps its place in the count.
  void preparesEachFileInOrder() {
    auto b = bridge();
    // Entries 1, 4 and 6 yield files. The ftp scheme, the data URL with an extra parameter and the
    // 404 are skipped.
    const QStringList urls{QStringLiteral("data:image/png;base64,aGVsbG8="),
                           QStringLiteral("ftp://example.com/a.png"),
                           QStringLiteral("data:image/png;charset=x;base64,aGk="),
                           _base + "/pic.webp",
                           _base + "/missing",
                           _base + "/odd"};
    QVERIFY(testsupport::awaitTask(b->shareMultipleFiles(urls, QStringLiteral("Look"))));
    // One "Processing" cover per input URL, skipped ones included, between the prepare and opening
    // covers, then "-".
    QStringList covers{QStringLiteral("Preparing 6 file(s)...")};
    for (int k = 1; k <= 6; ++k) covers << QStringLiteral("Processing file %1 of 6...").arg(k);
    covers << QStringLiteral("Opening share dialog...") << QStringLiteral("-");
    QCOMPARE(_covers, covers);
    QVERIFY(!b->isSharing());

    QCOMPARE(_share->requests.size(), 1);
    const ShareRequest r = _share->requests.first();
    // A single given text serves as both subject and text.
    QCOMPARE(r.subject, QStringLiteral("Look"));
    QCOMPARE(r.text, QStringLiteral("Look"));
    // The _N before the extension is the file's 1-based place in the input list, so skipped
    // entries leave gaps: _1, _4, _6.
    const QList<QPair<QString, QByteArray>> expected{{QStringLiteral("_1.png"), "hello"},
                                                     {QStringLiteral("_4.webp"), "WEBP"},
                                                     {QStringLiteral("_6.jpg"), "ODD"}};
    const QStringList types{QStringLiteral("image/png"), QStringLiteral("image/webp"),
                            QStringLiteral("application/x-odd")};
    QCOMPARE(r.files.size(), expected.size());
    // The copies are the user's alone, in a folder of their own inside the temporary folder.
    const QFileInfo folder(b->shareFolder());
    QCOMPARE(folder.absolutePath(), QDir(_temp.path()).absolutePath());
    // Group and others get no permission bits; the owner keeps execute so the folder can be
    // entered.
    QCOMPARE(folder.permissions() & kOthersAndGroup, QFile::Permissions());
    QVERIFY(folder.permissions().testFlag(QFile::ExeOwner));
    // A name is "vexal_", thirteen digits, six lowercase letters or digits, one digit, then an
    // extension.
    static const QRegularExpression name(QStringLiteral("^vexal_\\d{13}_[a-z0-9]{6}_\\d\\.\\w+$"));
    for (int i = 0; i < expected.size(); ++i) {
      const QFileInfo info(r.files[i].path);
      QCOMPARE(info.absolutePath(), folder.absoluteFilePath());
      QCOMPARE(info.permissions() & kOthersAndGroup, QFile::Permissions());
      QVERIFY2(name.match(info.fileName()).hasMatch(), qPrintable(info.fileName()));
      QVERIFY2(info.fileName().endsWith(expected[i].first), qPrintable(info.fileName()));
      QCOMPARE(fileBytes(r.files[i].path), expected[i].second);
      QCOMPARE(r.files[i].mimeType, types[i]);
    }
    // The confirmation counts only the files actually shared: 3 out of 6.
    QCOMPARE(_confirms, QStringList{QStringLiteral("Shared 3 file(s) successfully!")});
    QVERIFY(_fails.isEmpty());
    // The copies stay for what they were shared with, and go with the screen.
    QVERIFY(QFileInfo::exists(r.files.first().path));
    // Destroying the bridge removes the share folder together with its copies.
    b.reset();
    QVERIFY(!QFileInfo::exists(folder.absoluteFilePath()));
  }

  void subjectsAndAnswers_data() {
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("confirmed");
    // A null variant means no text at all, which gets the default subject. An empty string is a
    // given text and becomes an empty subject.
    QTest::newRow("no text") << QVariant() << int(ShareResult::success)
                             << "Shared from Vexal Studio" << true;
    QTest::newRow("empty text") << QVariant(QString("")) << int(ShareResult::success) << "" << true;
    QTest::newRow("dismissed") << QVariant(QString("Hi")) << int(ShareResult::dismissed) << "Hi"
                               << false;
    QTest::newRow("unavailable") << QVariant(QString("Hi")) << int(ShareResult::unavailable) << "Hi"
                                 << false;
  }
  void subjectsAndAnswers() {
    QFETCH(QVariant, text);
    QFETCH(int, answer);
    QFETCH(QString, subject);
    QFETCH(bool, confirmed);
    // Set before the bridge is built; the HeldShare returns this result for the request.
    _share->answer = ShareResult(answer);
    auto b = bridge();
    const std::optional<QString> given =
        text.isNull() ? std::nullopt : std::optional<QString>(text.toString());
    QVERIFY(
        testsupport::awaitTask(b->shareFile(QStringLiteral("data:image/png;base64,aGk="), given)));
    QCOMPARE(_share->requests.size(), 1);
    QCOMPARE(_share->requests.first().subject, subject);
    QCOMPARE(_share->requests.first().text, given.value_or(QString()));
    // Only success confirms. Dismissed and unavailable show neither a confirmation nor a failure.
    QCOMPARE(_confirms.size(), confirmed ? 1 : 0);
    QVERIFY(_fails.isEmpty());
    QCOMPARE(_covers.last(), QStringLiteral("-"));
    // A share that went nowhere leaves no copy behind.
    QCOMPARE(QFileInfo::exists(_share->requests.first().files.first().path), confirmed);
  }

  // A share that cannot be made shows why, never opens the sheet, and lets the next one run.
  void failures_data() {
    // failure is a prefix. Rows ending in "File #1: " leave the rest of the message unchecked.
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("loopbackOpen");
    QTest::addColumn<QString>("failure");
    QTest::newRow("nothing usable") << QStringList{"ftp://example.com/a.png", "data:nothing"}
                                    << true << "Share failed: No valid files to share";
    QTest::newRow("a payload that is not base64")
        << QStringList{"data:image/png;base64,aGk=", "data:image/png;base64,@@@@"} << true
        << "Share failed: File #2: the data is not valid base64";
    // One more than kMaxFiles copies of a valid URL rejects the whole share before any file is
    // read.
    QTest::newRow("too many files")
        << QStringList(ShareBridge::kMaxFiles + 1, "data:image/png;base64,aGk=") << true
        << "Share failed: Too many files to share (at most 50)";
    // Nothing listens on port 1 of loopback, so the fetch fails at connection.
    QTest::newRow("a link nobody answers")
        << QStringList{"http://127.0.0.1:1/a.png"} << true << "Share failed: File #1: ";
    QTest::newRow("a loopback link where loopback is closed")
        << QStringList{_base + "/pic.webp"} << false
        << "Share failed: File #1: 127.0.0.1 is not a public address";
    // A private address is refused even when loopback is open.
    QTest::newRow("a private address") << QStringList{"http://10.1.2.3/a.png"} << true
                                       << "Share failed: File #1: 10.1.2.3 is not a public address";
    QTest::newRow("a body cut off after its 200")
        << QStringList{_base + "/cut.png"} << true << "Share failed: File #1: ";
    QTest::newRow("no share sheet on this platform")
        << QStringList{"data:image/png;base64,aGk="} << true
        << "Share failed: platform facility not registered";
  }
  void failures() {
    QFETCH(QStringList, urls);
    QFETCH(bool, loopbackOpen);
    QFETCH(QString, failure);
    // This row is recognised by its tag, and the share is unregistered before the bridge is built.
    if (QTest::currentDataTag() == QLatin1String("no share sheet on this platform")) {
      // _share is cleared along with it, so later checks do not touch a deleted object.
      Platform::registerShare(nullptr);  // the held share goes with it
      _share = nullptr;
    }
    auto b = bridge(loopbackOpen);
    QVERIFY(testsupport::awaitTask(b->shareMultipleFiles(urls, std::nullopt)));
    QCOMPARE(_fails.size(), 1);
    QVERIFY2(_fails.first().startsWith(failure), qPrintable(_fails.first()));
    // _share is null only in the no-sheet row. Every other row must leave the share with no
    // request.
    QVERIFY(!_share || _share->requests.isEmpty());
    QVERIFY(_confirms.isEmpty());
    QCOMPARE(_covers.last(), QStringLiteral("-"));
    QVERIFY(!b->isSharing());
  }
};

VEXAL_TEST_MAIN(ShareBridgeTest)
#include "tst_share_bridge.moc"
