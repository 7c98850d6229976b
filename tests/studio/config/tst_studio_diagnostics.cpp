// The diagnostics folder: log line format, file writes, the page snapshot against a real browser
// view, the stall threshold, the UI stall watch and the panel stress routine.

#include "platform/web/web_view_handle.h"
#include "platform/ui_activity.h"
#include "studio/config/studio_diagnostics.h"
#include "studio/config/ui_stall_watch.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_files.h"

#include <deployment.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

#include <ctime>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

using testsupport::readFile;

system_clock::time_point utc(int year, int month, int day, int h, int m, int s, int micros) {
  const QDateTime t(QDate(year, month, day), QTime(h, m, s), Qt::UTC);
  return system_clock::time_point(milliseconds(t.toMSecsSinceEpoch()) + microseconds(micros));
}

// A page with everything the summary reports.
const char *kPage = R"HTML(<html><body class="app signed-out">
<a href="%1/ServiceLogin?continue=x">Sign   in
  here</a> <a href="/about">About</a>
<button>Continue with Google</button><button>Cancel</button>
<iframe src="about:blank"></iframe><iframe></iframe>
<p>Welcome to the studio</p></body></html>)HTML";

}  // namespace

class TestStudioDiagnostics : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;

  QString folder() const { return _dir.filePath(QStringLiteral("diag/nested")); }

 private slots:
  void initTestCase() {
    // Timestamps are local time; pin the zone so the expected texts hold anywhere.
    qputenv("TZ", "UTC");
    tzset();
  }

  void cleanup() { QDir(_dir.filePath(QStringLiteral("diag"))).removeRecursively(); }

  void timestamp_data() {
    QTest::addColumn<int>("micros");
    QTest::addColumn<QString>("expected");
    QTest::newRow("microseconds shown") << 123456 << "2025-03-01T14:05:09.123456";
    QTest::newRow("whole milliseconds") << 120000 << "2025-03-01T14:05:09.120";
    QTest::newRow("zero") << 0 << "2025-03-01T14:05:09.000";
    QTest::newRow("one microsecond") << 1 << "2025-03-01T14:05:09.000001";
  }

  void timestamp() {
    QFETCH(int, micros);
    QFETCH(QString, expected);
    QCOMPARE(StudioDiagnostics::timestamp(utc(2025, 3, 1, 14, 5, 9, micros)), expected);
  }

  void stallThreshold_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("above");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("reported");  // -1: nothing
    QTest::newRow("on time") << 100 << 300 << 100 << -1;
    QTest::newRow("400 ms is not a stall") << 100 << 300 << 400 << -1;
    QTest::newRow("401 ms is 301 late") << 100 << 300 << 401 << 301;
    QTest::newRow("2 s") << 100 << 300 << 2000 << 1900;
    QTest::newRow("watch: 66 ms is no stall") << 16 << 50 << 66 << -1;
    QTest::newRow("watch: 67 ms is 51 late") << 16 << 50 << 67 << 51;
  }

  void stallThreshold() {
    QFETCH(int, period);
    QFETCH(int, above);
    QFETCH(int, gap);
    QFETCH(int, reported);
    StallWatcher watcher(1000, {.periodMs = period, .reportAboveMs = above});
    QCOMPARE(watcher.tick(1000 + gap).value_or(-1), qint64(reported));
    // The next tick measures from this one.
    QCOMPARE(watcher.tick(1000 + gap + period).value_or(-1), qint64(-1));
  }

  // A thread kept busy for 150 ms gives one line naming the screen and the action in progress.
  void uiStallWatchWritesWhatWasOn() {
    {
      StudioDiagnostics diag(folder(), nullptr);
      UiStallWatch watch(diag);
      QSignalSpy stalls(&watch, &UiStallWatch::stalled);
      UiActivity::setScreen(QStringLiteral("HomeScreen"));
      {
        UiActivity::Scope action(QStringLiteral("opening the studio"));
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 150) {
        }
        QTRY_COMPARE(stalls.size(), 1);
      }
      QCOMPARE(UiActivity::describe(), QStringLiteral("HomeScreen"));
      UiActivity::setScreen({});
    }  // what was asked is on disk once the diagnostics are gone
    const QString log = QString::fromUtf8(readFile(folder() + "/browser.log"));
    const QRegularExpression line(
        QStringLiteral(R"( ui stall (\d+) ms \(HomeScreen: opening the studio\)\n$)"));
    const QRegularExpressionMatch m = line.match(log);
    QVERIFY2(m.hasMatch(), qPrintable(log));
    QVERIFY2(m.captured(1).toInt() >= 100, qPrintable(log));
  }

  void filesInTheFolder() {
    {
      StudioDiagnostics diag(folder(), nullptr);
      QVERIFY(diag.enabled());
      diag.log(QStringLiteral("first"));
      diag.log(QStringLiteral("second"));
      diag.writeText(QStringLiteral("phone-url.txt"), QStringLiteral("old"));
      diag.writeText(QStringLiteral("phone-url.txt"), QStringLiteral("http://relay/r/\u00e9"));
      diag.writeBytes("PNG1");
      diag.writeBytes("P2");
    }

    const QStringList lines = QString::fromUtf8(readFile(folder() + "/browser.log")).split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.last(), QString());
    const QRegularExpression line(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})? (first|second)$)"));
    QVERIFY2(line.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    QVERIFY(lines[1].endsWith(QStringLiteral(" second")));
    QCOMPARE(QString::fromUtf8(readFile(folder() + "/phone-url.txt")),
             QStringLiteral("http://relay/r/\u00e9"));
    QCOMPARE(readFile(folder() + "/view.png"), QByteArray("P2"));
  }

  // Sign-in secrets travel in address queries: the log keeps scheme, host and path.
  void logLinesKeepNoQuery_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("logged");
    QTest::newRow("query and fragment")
        << "main start https://gemini.example/app?code=SECRET&x=1#frag"
        << "main start https://gemini.example/app";
    QTest::newRow("user information") << "panel open https://me:SECRET@h.example/p"
                                      << "panel open https://h.example/p";
    QTest::newRow("two addresses") << "main new window http://a.example:8080/x?t=SECRET and then "
                                      "https://b.example/?SECRET"
                                   << "main new window http://a.example:8080/x and then "
                                      "https://b.example/";
    QTest::newRow("a data URL") << "saving data:image/png;base64,SECRET="
                                << "saving data:";
    QTest::newRow("no address") << "splash stuck count=2"
                                << "splash stuck count=2";
  }
  void logLinesKeepNoQuery() {
    QFETCH(QString, line);
    QFETCH(QString, logged);
    StudioDiagnostics(folder(), nullptr).log(line);
    const QString text = QString::fromUtf8(readFile(folder() + "/browser.log"));
    QVERIFY2(text.endsWith(u' ' + logged + u'\n'), qPrintable(text));
  }

  // A page can send its "source" at will and as large as it likes; the file is cut.
  void largeTextsAreCutAtAWholeCharacter() {
    const QString huge = u'a' + QString(StudioDiagnostics::maxFileBytes, QChar(0x00e9));
    StudioDiagnostics(folder(), nullptr).writeText(QStringLiteral("app-source.html"), huge);
    const QByteArray written = readFile(folder() + "/app-source.html");
    QVERIFY(written.size() <= StudioDiagnostics::maxFileBytes);
    QVERIFY(written.size() >= StudioDiagnostics::maxFileBytes - 3);
    QCOMPARE(QString::fromUtf8(written).toUtf8(), written);  // no broken character at the end
    QVERIFY(written.startsWith("a\xc3\xa9"));
  }

  void leftoversOfACrashAreSwept() {
    QVERIFY(QDir().mkpath(folder()));
    QFile left(folder() + "/diag.txt.0123456789abcdef.vexal-part");
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.close();
    { StudioDiagnostics diag(folder(), nullptr); }
    QVERIFY(!left.exists());
  }

  // The files are written on a thread of their own: a caller never waits for the disk. Here
  // the log is a pipe that takes the line only once a reader comes, and the reader comes only
  // after the caller has gone on (or, if the caller is held, after a while, and then it fails).
  void aCallerNeverWaitsForTheDisk() {
    QVERIFY(QDir().mkpath(folder()));
    const QByteArray pipe = QFile::encodeName(folder() + "/browser.log");
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    std::promise<void> callerWentOn;
    std::future<void> wentOn = callerWentOn.get_future();
    bool readerCameAfter = false;
    QByteArray read;
    std::thread reader([&] {
      readerCameAfter = wentOn.wait_for(seconds(10)) == std::future_status::ready;
      const int fd = ::open(pipe.constData(), O_RDONLY);
      char buffer[256];
      for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        read.append(buffer, n);
      if (fd >= 0) ::close(fd);
    });
    {
      StudioDiagnostics diag(folder(), nullptr);
      diag.log(QStringLiteral("through a pipe"));
      callerWentOn.set_value();
    }
    reader.join();
    QVERIFY(readerCameAfter);
    QVERIFY2(read.endsWith(" through a pipe\n"), read.constData());
  }

  void folderThatCannotBeCreatedTurnsDiagnosticsOff() {
    QFile blocker(_dir.filePath(QStringLiteral("a-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StudioDiagnostics diag(blocker.fileName() + QStringLiteral("/diag"), nullptr);
    QVERIFY(!diag.enabled());
    diag.log(QStringLiteral("nothing happens"));
    diag.writeText(QStringLiteral("diag.txt"), QStringLiteral("x"));
    QVERIFY(!QFile::exists(blocker.fileName() + QStringLiteral("/diag/browser.log")));
  }

  void noFolderMeansOff() {
    qunsetenv("VEXAL_DIAG");
    StudioDiagnostics diag;
    QVERIFY(!diag.enabled());
    bool asked = false;
    diag.setTimings({milliseconds(0)});
    diag.scheduleSnapshot(
        [&asked]() -> web::WebViewHandle * {
          asked = true;
          return nullptr;
        },
        {});
    QTest::qWait(50);
    QVERIFY(!asked);
  }

  void snapshotOfARealPage() {
    QWebEngineView view;
    view.resize(800, 600);
    view.show();
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(QString::fromUtf8(kPage).arg(QString(deployment::googleAccountsOrigin)),
                 QUrl(QStringLiteral("http://studio.localhost/app?authuser=SECRET")));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    web::WebViewHandle handle(&view);

    StudioDiagnostics diag(folder(), nullptr);
    StudioDiagnostics::Timings timings;
    timings.snapshotDelay = milliseconds(10);
    diag.setTimings(timings);
    bool sourceDumped = false;
    diag.scheduleSnapshot([&handle] { return &handle; },
                          [&sourceDumped]() -> QCoro::Task<> {
                            sourceDumped = true;
                            co_return;
                          });

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder() + "/view.png"), 20000);
    QVERIFY(sourceDumped);
    QVERIFY(readFile(folder() + "/view.png").startsWith("\x89PNG\r\n\x1a\n"));

    const QByteArray text = readFile(folder() + "/diag.txt");
    QVERIFY2(text.contains("\n  \"url\""), text.constData());  // indented by two
    const QJsonObject summary = QJsonDocument::fromJson(text).object();
    QCOMPARE(summary.value("url").toString(), QStringLiteral("http://studio.localhost/app"));
    QCOMPARE(summary.value("bodyClassTail").toString(), QStringLiteral("app signed-out"));
    QVERIFY(summary.value("text").toString().contains(QStringLiteral("Welcome to the studio")));
    QCOMPARE(summary.value("signInLinks").toArray().size(), 1);
    // Addresses in the summary keep no query either.
    QCOMPARE(summary.value("signInLinks").toArray().first().toString(),
             QStringLiteral("Sign in here -> %1/ServiceLogin")
                 .arg(QString(deployment::googleAccountsOrigin)));
    QVERIFY(!text.contains("SECRET"));
    QCOMPARE(summary.value("signInButtons").toArray(),
             QJsonArray{QStringLiteral("Continue with Google")});
    QCOMPARE(summary.value("iframes").toArray(),
             (QJsonArray{QStringLiteral("about:blank"), QStringLiteral("(no src)")}));
  }

  void snapshotWithoutAViewWritesNothing() {
    StudioDiagnostics diag(folder(), nullptr);
    StudioDiagnostics::Timings timings;
    timings.snapshotDelay = milliseconds(0);
    diag.setTimings(timings);
    bool asked = false;
    diag.scheduleSnapshot(
        [&asked]() -> web::WebViewHandle * {
          asked = true;
          return nullptr;
        },
        {});
    QTRY_VERIFY(asked);
    QVERIFY(!QFile::exists(folder() + "/diag.txt"));
  }

  void panelStressScrollsThenStops() {
    qputenv("VEXAL_DIAG_PINTEREST", "1");
    QWebEngineView panel;
    panel.resize(600, 400);
    panel.show();
    QSignalSpy loaded(&panel, &QWebEngineView::loadFinished);
    panel.setHtml(QStringLiteral("<body style='height:20000px'>tall</body>"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    web::WebViewHandle handle(&panel);

    StudioDiagnostics diag(folder(), nullptr);
    StudioDiagnostics::Timings timings;
    timings.stressDelay = milliseconds(0);
    timings.scrollTick = milliseconds(50);
    timings.stressDuration = milliseconds(400);
    diag.setTimings(timings);
    QUrl opened;
    connect(&diag, &StudioDiagnostics::stressPageWanted, this,
            [&opened](const QUrl &url) { opened = url; });
    diag.runPinterestStress([&handle] { return &handle; });

    QTRY_VERIFY_WITH_TIMEOUT(
        readFile(folder() + "/browser.log").contains(" pinterest stress finished\n"), 10000);
    QCOMPARE(opened, QUrl(QStringLiteral("https://www.pinterest.com/")));
    const auto scrolled =
        testsupport::awaitTask(handle.evaluate(QStringLiteral("window.scrollY"))).value();
    QVERIFY(scrolled.ok);
    QVERIFY2(scrolled.value.toDouble() >= 1100, qPrintable(scrolled.value.toString()));
    // Stopped: no more scrolling after the end.
    QTest::qWait(200);
    QCOMPARE(
        testsupport::awaitTask(handle.evaluate(QStringLiteral("window.scrollY"))).value().value,
        scrolled.value);
    qunsetenv("VEXAL_DIAG_PINTEREST");
  }
};

VEXAL_TEST_MAIN(TestStudioDiagnostics)
#include "tst_studio_diagnostics.moc"
