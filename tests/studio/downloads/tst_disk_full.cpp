// Every writing path of the studio against a disk that takes no more: the path runs in a child
// process whose file-size limit is far below what it writes. No partial file may stay, and a
// line must say what happened.

#include "room_relay.h"
#include "scripted_phone.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

using testsupport::RecordingHttpServer;
using testsupport::ScriptedReply;

namespace {

constexpr rlim_t kFileSizeLimit = 64 * 1024;
constexpr qint64 kPayload = 1024 * 1024;

QStringList everything(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// The writer as a child whose files cannot grow beyond the limit. Beyond it the kernel refuses
// the write (EFBIG) instead of ending the process, as a full disk refuses with ENOSPC.
void startLimited(QProcess &process, const QStringList &arguments) {
  process.setProgram(testsupport::buildDir() + "/tests/disk_writer");
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setChildProcessModifier([] {
    const rlimit limit{kFileSizeLimit, kFileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
  });
  process.start();
}

}  // namespace

class DiskFullTest : public QObject {
  Q_OBJECT

  QString _downloads;

 private slots:
  void initTestCase() {
    _downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  }

  void writeErrorsLeaveNoFile_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("line");
    QTest::newRow("download") << "download"
                              << "[VEXAL] download failed: File too large";
    QTest::newRow("data URL") << "data-url"
                              << "[VEXAL] download failed: File too large";
    QTest::newRow("diagnostics")
        << "diagnostics"
        << "[VEXAL] diagnostics: cannot write app-source.html: File too large";
  }
  void writeErrorsLeaveNoFile() {
    QFETCH(QString, mode);
    QFETCH(QString, line);
    QDir(_downloads).removeRecursively();
    const QString diagnostics = testsupport::homeDir() + "/diag";
    QDir(diagnostics).removeRecursively();
    RecordingHttpServer http;
    http.start();
    http.on("GET", "/big.png",
            {ScriptedReply::Kind::Answer, 200, QByteArray(kPayload, 'x'), "image/png"});

    QProcess writer;
    QStringList arguments{mode};
    if (mode == u"download") arguments << http.baseUrl() + "/big.png?sig=SECRET";
    if (mode == u"data-url") arguments << QString::number(kPayload);
    if (mode == u"diagnostics") arguments << diagnostics << QString::number(kPayload);
    startLimited(writer, arguments);
    // The download is served by this process: its event loop must run meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(writer.state() == QProcess::NotRunning, 60000);
    const QString output = QString::fromUtf8(writer.readAll());
    QVERIFY2(output.contains(line), qPrintable(output));
    QVERIFY2(output.contains("done"), qPrintable(output));
    QVERIFY(!output.contains("SECRET"));
    if (mode == u"diagnostics") {
      // The log line after the failed dump still went in whole.
      QCOMPARE(everything(diagnostics), QStringList{"browser.log"});
    } else {
      QCOMPARE(everything(_downloads), QStringList());
    }
  }

  void aReceivedFileThatCannotBeWrittenLeavesNothing() {
    RoomRelay relay;
    relay.start();
    const QString folder = testsupport::homeDir() + "/received";
    QProcess writer;
    startLimited(writer, {"receive", relay.base(), folder});
    QString output;
    const QRegularExpression roomLine(QStringLiteral("room ([0-9a-f]{32})"));
    QTRY_VERIFY2_WITH_TIMEOUT(
        roomLine.match(output += QString::fromUtf8(writer.readAll())).hasMatch(),
        qPrintable(output), 20000);
    const QString room = roomLine.match(output).captured(1);
    ScriptedPhone phone;
    phone.join(relay.base(), room);
    QTRY_VERIFY_WITH_TIMEOUT(!phone.offers.isEmpty(), 20000);
    phone.sendJson({{"type", "put-start"}, {"id", "p"}, {"name", "big.png"}});
    for (int i = 0; i < 4; ++i) phone.sendBytes(QByteArray(kPayload / 4, 'y'));
    phone.sendJson({{"type", "put-end"}, {"id", "p"}});
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(writer.readAll()))
                                 .contains("[VEXAL] received file stopped: File too large"),
                             20000);
    QCOMPARE(everything(folder), QStringList());
    QVERIFY(!phone.transcript.contains("put-saved:p"));
    writer.kill();
    writer.waitForFinished();
  }
};

VEXAL_TEST_MAIN(DiskFullTest)
#include "tst_disk_full.moc"
