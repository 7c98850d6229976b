#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "services/picture_history.h"
#include "studio/downloads/download_saver.h"
#include "support/await_task.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/xattr.h>

#include <qcoro/qcorotask.h>

using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

namespace {

QByteArray pngBytes() { return QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"); }

using testsupport::readFile;

}  // namespace

class DownloadSaverTest : public QObject {
  Q_OBJECT

  QString _downloads;
  QStringList _notices;
  QList<QUrl> _cookieQueries;
  std::unique_ptr<RecordingHttpServer> _http;

  DownloadSaver::Limits _limits;

  std::unique_ptr<DownloadSaver> makeSaver(QList<QNetworkCookie> cookies = {},
                                           bool failingStore = false) {
    auto saver = std::make_unique<DownloadSaver>(
        [this, cookies, failingStore](const QUrl &url) -> QCoro::Task<QList<QNetworkCookie>> {
          _cookieQueries.append(url);
          if (failingStore) throw std::runtime_error("cookie store gone");
          co_return cookies;
        },
        _limits);
    connect(saver.get(), &DownloadSaver::saved, this,
            [this](const QString &text) { _notices.append(text); });
    return saver;
  }

  QStringList downloadedNames() const {
    return QDir(_downloads).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }

 private slots:
  void initTestCase() { Platform::registerKnownFolders(std::make_unique<QtKnownFolders>()); }

  void init() {
    _downloads = Platform::knownFolders().downloads();
    QDir(_downloads).removeRecursively();
    _notices.clear();
    _cookieQueries.clear();
    _http = std::make_unique<RecordingHttpServer>();
    _http->start();
    _limits = DownloadSaver::Limits{};
    _limits.allowLoopback = true;  // the test servers live on loopback
  }

  void cleanup() {
    QVERIFY2(_http->unexpected().isEmpty(), qPrintable(_http->unexpected().join(", ")));
    _http.reset();
  }

  void fromDataUrl_data() {
    QTest::addColumn<QString>("dataUrl");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("savedAs");  // empty: nothing is written
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("image");
    const QString png =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes().toBase64());
    QTest::newRow("base64 png gets its extension") << png << "download"
                                                   << "download.png" << pngBytes() << true;
    QTest::newRow("own extension is kept") << png << "pic.webp"
                                           << "pic.webp" << pngBytes() << true;
    QTest::newRow("webp type") << "data:image/webp;base64,AAEC"
                               << "x"
                               << "x.webp" << QByteArray("\x00\x01\x02", 3) << true;
    QTest::newRow("plain text is percent-decoded") << "data:text/plain,hello%20world"
                                                   << "note"
                                                   << "note" << QByteArray("hello world") << false;
    QTest::newRow("UTF-8 text") << "data:,gr%C3%BC%C3%9F"
                                << "t.txt"
                                << "t.txt" << QByteArray("gr\xc3\xbc\xc3\x9f") << false;
    QTest::newRow("unsafe name stays in Downloads") << png << "../../evil.png"
                                                    << "evil.png" << pngBytes() << true;
    QTest::newRow("image data under another name") << png << "tool.exe"
                                                   << "tool.exe" << pngBytes() << false;
    QTest::newRow("device name") << png << "CON"
                                 << "_CON.png" << pngBytes() << true;
    QTest::newRow("no comma") << "data:image/png;base64"
                              << "x"
                              << "" << QByteArray() << false;
    QTest::newRow("comma too early") << "data,abc"
                                     << "x"
                                     << "" << QByteArray() << false;
    QTest::newRow("bad Base64") << "data:image/png;base64,@@@@"
                                << "x"
                                << "" << QByteArray() << false;
    QTest::newRow("bad percent escape") << "data:text/plain,100%zz"
                                        << "x"
                                        << "" << QByteArray() << false;
    QTest::newRow("not UTF-8") << "data:text/plain,%FF"
                               << "x"
                               << "" << QByteArray() << false;
  }

  void fromDataUrl() {
    QFETCH(QString, dataUrl);
    QFETCH(QString, name);
    QFETCH(QString, savedAs);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, image);
    auto saver = makeSaver();
    testsupport::awaitOrFail(saver->fromDataUrl(dataUrl, name));
    if (savedAs.isEmpty()) {
      QCOMPARE(downloadedNames(), QStringList());
      QCOMPARE(_notices, QStringList());
      return;
    }
    QCOMPARE(downloadedNames(), QStringList{savedAs});
    const QString path = QDir(_downloads).filePath(savedAs);
    QCOMPARE(readFile(path), bytes);
    QCOMPARE(_notices, QStringList{QStringLiteral("Saved to Downloads: ") + savedAs});
    QCOMPARE(saver->sessionImages(), image ? QStringList{path} : QStringList());
  }

  void savingTwiceKeepsBoth() {
    auto saver = makeSaver();
    testsupport::awaitOrFail(saver->save("one", QStringLiteral("photo.png"), {}));
    testsupport::awaitOrFail(saver->save("two", QStringLiteral("photo.png"), {}));
    testsupport::awaitOrFail(saver->save("r", QStringLiteral("README"), {}));
    testsupport::awaitOrFail(
        saver->save("r", QStringLiteral("README"), QStringLiteral("text/plain")));
    QCOMPARE(downloadedNames(),
             (QStringList{"README", "README (1)", "photo (1).png", "photo.png"}));
    QCOMPARE(readFile(QDir(_downloads).filePath("photo (1).png")), QByteArray("two"));
    QCOMPARE(_notices.at(1), QStringLiteral("Saved to Downloads: photo (1).png"));
    QCOMPARE(saver->sessionImages(), (QStringList{QDir(_downloads).filePath("photo.png"),
                                                  QDir(_downloads).filePath("photo (1).png")}));
  }

  void savedPicturesGoToTheHistory() {
    QTemporaryDir data;
    HistoryStore store(data.filePath("history.sqlite"), {60000, 1000});
    QVERIFY(*testsupport::awaitTask(store.open()));
    PictureHistory history(store);
    QSignalSpy noted(&history, &PictureHistory::noted);
    auto saver = makeSaver();
    testsupport::awaitOrFail(saver->save(pngBytes(), QStringLiteral("made.png"), {}));
    testsupport::awaitOrFail(saver->save("words", QStringLiteral("notes.txt"), {}));
    QTRY_COMPARE(noted.size(), 1);
    const auto pictures = testsupport::awaitTask(store.pictures(HistoryFilter::all, 0, 10));
    QCOMPARE(pictures->size(), 1);
    QCOMPARE(pictures->first().sha1,
             QCryptographicHash::hash(pngBytes(), QCryptographicHash::Sha1));
    QCOMPARE(pictures->first().marks, QSet<HistoryEvent::Kind>({HistoryEvent::Kind::saved}));
    QCOMPARE(pictures->first().lastPath, QDir(_downloads).filePath("made.png"));
  }

  void sessionImagesDropsDeletedAndRepeatedPaths() {
    auto saver = makeSaver();
    testsupport::awaitOrFail(saver->save("a", QStringLiteral("a.png"), {}));
    testsupport::awaitOrFail(saver->save("b", QStringLiteral("b"), QStringLiteral("image/jpeg")));
    const QString a = QDir(_downloads).filePath("a.png"), b = QDir(_downloads).filePath("b");
    QCOMPARE(saver->sessionImages(), (QStringList{a, b}));
    // The user deletes a.png and the page saves a.png again: same path twice, listed once.
    QVERIFY(QFile::remove(a));
    QCOMPARE(saver->sessionImages(), QStringList{b});
    testsupport::awaitOrFail(saver->save("a2", QStringLiteral("a.png"), {}));
    QCOMPARE(saver->sessionImages(), (QStringList{a, b}));
    QVERIFY(QFile::remove(b));
    QCOMPARE(saver->sessionImages(), QStringList{a});
  }

  void fromRequest_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("savedAs");
    QTest::addColumn<bool>("image");
    QTest::newRow("suggested name")
        << "/f/abc"
        << "cat.png" << 200 << QByteArray("image/png") << "cat.png" << true;
    QTest::newRow("last path segment, decoded")
        << "/f/my%20pic.jpg"
        << "" << 200 << QByteArray("application/octet-stream") << "my pic.jpg" << true;
    QTest::newRow("image by content type")
        << "/f/blob"
        << "" << 200 << QByteArray("image/webp; q=1") << "blob" << true;
    QTest::newRow("no path segment")
        << "/"
        << "" << 200 << QByteArray("text/plain") << "download" << false;
    QTest::newRow("traversal in the segment")
        << "/f/..%2F..%2Fevil.sh"
        << "" << 200 << QByteArray("text/plain") << "evil.sh" << false;
    QTest::newRow("name says otherwise than the type")
        << "/f/setup.exe"
        << "" << 200 << QByteArray("image/png") << "setup.exe" << false;
    QTest::newRow("404 writes nothing") << "/f/missing.png"
                                        << "" << 404 << QByteArray("text/html") << "" << false;
    QTest::newRow("500 writes nothing") << "/f/x.png"
                                        << "x.png" << 500 << QByteArray("text/html") << "" << false;
  }

  void fromRequest() {
    QFETCH(QString, path);
    QFETCH(QString, suggested);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, savedAs);
    QFETCH(bool, image);
    const QUrl url(_http->baseUrl() + path);
    _http->on("GET", url.path(), {ScriptedReply::Kind::Answer, status, "payload", contentType});
    QNetworkCookie a("sid", "s3cr3t"), b("pref", "dark");
    auto saver = makeSaver({a, b});
    testsupport::awaitOrFail(saver->fromRequest({url, suggested}));

    QCOMPARE(_http->requests().size(), 1);
    const auto &req = _http->requests().first();
    QCOMPARE(req.header("cookie"), QByteArray("sid=s3cr3t; pref=dark"));
    QCOMPARE(_cookieQueries, QList<QUrl>{url});
    if (savedAs.isEmpty()) {
      QCOMPARE(downloadedNames(), QStringList());
      QCOMPARE(_notices, QStringList());
      return;
    }
    QCOMPARE(downloadedNames(), QStringList{savedAs});
    QCOMPARE(readFile(QDir(_downloads).filePath(savedAs)), QByteArray("payload"));
    QCOMPARE(saver->sessionImages().size(), image ? 1 : 0);
  }

  void fromRequestWithoutCookies_data() {
    QTest::addColumn<bool>("failingStore");
    QTest::newRow("store has none") << false;
    QTest::newRow("store cannot be read") << true;
  }

  void fromRequestWithoutCookies() {
    QFETCH(bool, failingStore);
    _http->on("GET", "/a.gif", ScriptedReply::text(200, "GIF89a"));
    auto saver = makeSaver({}, failingStore);
    testsupport::awaitOrFail(saver->fromRequest({QUrl(_http->baseUrl() + "/a.gif"), {}}));
    QCOMPARE(_http->requests().size(), 1);
    QVERIFY(!_http->requests().first().hasHeader("cookie"));
    QCOMPARE(downloadedNames(), QStringList{"a.gif"});
  }

  void fromRequestToALocalhostName() {
    // The stand-in sites live under *.localhost names that only the browser engine resolves.
    const QUrl base(_http->baseUrl());
    const QUrl url(QStringLiteral("http://files.localhost:%1/p.png").arg(base.port()));
    _http->on("GET", "/p.png", {ScriptedReply::Kind::Answer, 200, "png-bytes", "image/png"});
    auto saver = makeSaver();
    testsupport::awaitOrFail(saver->fromRequest({url, {}}));
    QCOMPARE(_http->requests().size(), 1);
    QCOMPARE(_http->requests().first().header("Host"),
             QStringLiteral("files.localhost:%1").arg(base.port()).toUtf8());
    QCOMPARE(_cookieQueries, QList<QUrl>{url});
    QCOMPARE(downloadedNames(), QStringList{"p.png"});
  }

  void fromRequestOtherSchemes() {
    auto saver = makeSaver();
    testsupport::awaitOrFail(
        saver->fromRequest({QUrl("blob:http://x/1234"), QStringLiteral("b.png")}));
    testsupport::awaitOrFail(saver->fromRequest({QUrl("data:text/plain,hi"), {}}));
    QCOMPARE(downloadedNames(), QStringList{"download"});
    QCOMPARE(readFile(QDir(_downloads).filePath("download")), QByteArray("hi"));
    QCOMPARE(_cookieQueries.size(), 0);
  }

  void fromRequestGivesUpAtTheLimit() {
    _http->on("GET", "/slow.png", ScriptedReply::hang());
    _limits.requestLimit = std::chrono::milliseconds(300);
    auto saver = makeSaver();
    testsupport::awaitOrFail(saver->fromRequest({QUrl(_http->baseUrl() + "/slow.png"), {}}));
    QCOMPARE(_http->requests().size(), 1);
    QCOMPARE(downloadedNames(), QStringList());
  }

  void fromRequestNetworkFailureWritesNothing() {
    auto saver = makeSaver();
    const QUrl dead(
        QStringLiteral("http://127.0.0.1:%1/x.png").arg(testsupport::freeLoopbackPort()));
    testsupport::awaitOrFail(saver->fromRequest({dead, {}}));
    QCOMPARE(downloadedNames(), QStringList());
  }

  // A body that grows beyond the limit is given up whole, whether its length was announced or
  // it simply never ends; it is taken as it comes, so memory stays flat meanwhile.
  void downloadsOverTheLimitLeaveNothing_data() {
    QTest::addColumn<bool>("announced");
    QTest::newRow("announced length") << true;
    QTest::newRow("endless body") << false;
  }
  void downloadsOverTheLimitLeaveNothing() {
    QFETCH(bool, announced);
    _limits.maxBytes = 100000;
    _limits.requestLimit = std::chrono::seconds(60);
    QTcpServer endless;
    QVERIFY(endless.listen(QHostAddress::LocalHost));
    connect(&endless, &QTcpServer::newConnection, this, [&] {
      QTcpSocket *s = endless.nextPendingConnection();
      connect(s, &QTcpSocket::readyRead, s, [s, announced] {
        s->readAll();
        s->write(announced ? "HTTP/1.1 200 OK\r\nContent-Length: 100001\r\n\r\n"
                           : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        s->write(QByteArray(64 * 1024, 'z'));
      });
      connect(s, &QTcpSocket::bytesWritten, s, [s] {
        if (s->bytesToWrite() < 64 * 1024) s->write(QByteArray(64 * 1024, 'z'));
      });
    });
    QTest::ignoreMessage(QtInfoMsg, "[VEXAL] download failed: larger than 100000 bytes");
    auto saver = makeSaver();
    testsupport::awaitOrFail(saver->fromRequest(
        {QUrl(QStringLiteral("http://127.0.0.1:%1/big.png").arg(endless.serverPort())), {}}));
    QCOMPARE(downloadedNames(), QStringList());
    QCOMPARE(_notices, QStringList());
  }

  // A page's data address over the limit is refused before it is decoded.
  void aDataUrlOverTheLimitIsRefused() {
    _limits.maxBytes = 100000;
    QTest::ignoreMessage(QtInfoMsg, "[VEXAL] download failed: larger than 100000 bytes");
    auto saver = makeSaver();
    const QString big =
        QStringLiteral("data:image/png;base64,") + QString(QByteArray(200000, 'z').toBase64());
    testsupport::awaitOrFail(saver->fromDataUrl(big, QStringLiteral("big.png")));
    QCOMPARE(downloadedNames(), QStringList());
  }

  // A break in the middle of the body leaves no file, and the line says so without the query.
  void aBrokenBodyLeavesNothing() {
    QTcpServer breaking;
    QVERIFY(breaking.listen(QHostAddress::LocalHost));
    connect(&breaking, &QTcpServer::newConnection, this, [&] {
      QTcpSocket *s = breaking.nextPendingConnection();
      connect(s, &QTcpSocket::readyRead, s, [s] {
        s->readAll();
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a little");
        s->disconnectFromHost();
      });
    });
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression(R"(^\[VEXAL\] download failed: (?!.*SECRET).+$)"));
    auto saver = makeSaver();
    testsupport::awaitOrFail(saver->fromRequest(
        {QUrl(QStringLiteral("http://127.0.0.1:%1/cut.png?sig=SECRET").arg(breaking.serverPort())),
         {}}));
    QCOMPARE(downloadedNames(), QStringList());
  }

  void theOriginIsRecordedWithoutTheQuery() {
    _http->on("GET", "/o.png", {ScriptedReply::Kind::Answer, 200, "png", "image/png"});
    auto saver = makeSaver();
    testsupport::awaitOrFail(
        saver->fromRequest({QUrl(_http->baseUrl() + "/o.png?sig=SECRET"), {}}));
    QCOMPARE(downloadedNames(), QStringList{"o.png"});
    char value[512] = {};
    const ssize_t n = ::getxattr(QFile::encodeName(QDir(_downloads).filePath("o.png")).constData(),
                                 "user.xdg.origin.url", value, sizeof value);
    if (n < 0 && errno == ENOTSUP) QSKIP("this file system keeps no user attributes");
    QCOMPARE(QByteArray(value, int(qMax<ssize_t>(n, 0))), (_http->baseUrl() + "/o.png").toUtf8());
  }

  void leftoversOfACrashAreSweptAtTheStart() {
    QVERIFY(QDir().mkpath(_downloads));
    for (const char *name : {"a.png.0123456789abcdef.vexal-part", "b.png.part"}) {
      QFile f(QDir(_downloads).filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    auto saver = makeSaver();
    QCOMPARE(downloadedNames(), QStringList{"b.png.part"});
  }

  // Each hop of a redirect carries the cookies of its own address, never those of the first.
  void redirectsAskForCookiesPerHop() {
    _http->on("GET", "/final.png", {ScriptedReply::Kind::Answer, 200, "img", "image/png"});
    QTcpServer redirector;
    QVERIFY(redirector.listen(QHostAddress::LocalHost));
    QList<QByteArray> redirectorHeads;
    connect(&redirector, &QTcpServer::newConnection, this, [&] {
      QTcpSocket *s = redirector.nextPendingConnection();
      connect(s, &QTcpSocket::readyRead, s, [&, s] {
        redirectorHeads.append(s->readAll());
        s->write("HTTP/1.1 302 Found\r\nLocation: " + _http->baseUrl().toLatin1() +
                 "/final.png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
      });
    });
    const QUrl first(QStringLiteral("http://127.0.0.1:%1/start").arg(redirector.serverPort()));
    auto saver = std::make_unique<DownloadSaver>(
        [&](const QUrl &url) -> QCoro::Task<QList<QNetworkCookie>> {
          _cookieQueries.append(url);
          co_return QList<QNetworkCookie>{
              QNetworkCookie("host", url.port() == redirector.serverPort() ? "first" : "second")};
        },
        _limits);
    testsupport::awaitOrFail(saver->fromRequest({first, {}}));
    QCOMPARE(_cookieQueries.size(), 2);
    QCOMPARE(redirectorHeads.size(), 1);
    QVERIFY(redirectorHeads.first().toLower().contains("cookie: host=first"));
    QCOMPARE(_http->requests().size(), 1);
    QCOMPARE(_http->requests().first().header("cookie"), QByteArray("host=second"));
    // The name comes from the address the page asked for.
    QCOMPARE(downloadedNames(), QStringList{"start"});
  }
};

VEXAL_TEST_MAIN(DownloadSaverTest)
#include "tst_download_saver.moc"
