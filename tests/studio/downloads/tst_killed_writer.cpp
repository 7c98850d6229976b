// The studio's writing paths killed with SIGKILL halfway through a file: a download from a server
// that stops sending, and a file from the phone through the stand-in relay. Nothing may stand
// under its final name half-written; the part file left behind goes at the next start, and
// nothing that is not ours goes with it.

#include "devstack_process.h"
#include "platform/part_file.h"
#include "scripted_phone.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

using testsupport::ScriptedReply;

namespace {

constexpr qsizetype kWritten = 256 * 1024;

// What a user's folder may hold that looks half-written but is not ours: the sweep keeps it.
const QStringList kNotOurs{"film.mkv.crdownload", "holiday.vexal-part.txt", "notes.part",
                           "report.vexal-part"};

QStringList everything(const QString &folder) {
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QFileInfoList partFiles(const QString &folder) {
  return QDir(folder).entryInfoList({QStringLiteral("*.????????????????") + PartFile::suffix},
                                    QDir::Files | QDir::Hidden);
}

QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QProcess *startWriter(QObject *parent, const QStringList &arguments) {
  auto *writer = new QProcess(parent);
  writer->setProgram(testsupport::buildDir() + "/tests/disk_writer");
  writer->setArguments(arguments);
  writer->setProcessChannelMode(QProcess::MergedChannels);
  writer->start();
  return writer;
}

}  // namespace

class KilledWriterTest : public QObject {
  Q_OBJECT

  DevstackProcess _devstack;
  testsupport::RecordingHttpServer _http;

 private slots:
  void initTestCase() {
    QVERIFY2(_devstack.start(), qPrintable(_devstack.output()));
    _http.start();
    _http.on("GET", "/film.mkv",
             ScriptedReply::stall(QByteArray(kWritten, 'f'), "video/x-matroska"));
  }

  void aKilledWriteLeavesAPartFileThatTheNextStartSweeps_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("finalName");
    QTest::newRow("download") << "download"
                              << "film.mkv";
    QTest::newRow("file from the phone") << "receive"
                                         << "clip.mp4";
  }
  void aKilledWriteLeavesAPartFileThatTheNextStartSweeps() {
    QFETCH(QString, mode);
    QFETCH(QString, finalName);
    const QString folder = mode == u"download"
                               ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                               : testsupport::homeDir() + "/received";
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : kNotOurs) {
      QFile f(folder + u'/' + name);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("theirs");
    }

    QProcess *writer = nullptr;
    ScriptedPhone phone;
    if (mode == u"download") {
      writer = startWriter(this, {mode, _http.baseUrl() + "/film.mkv"});
    } else {
      const QString token = _devstack.signIn(QStringLiteral("8200000011"));
      QVERIFY(!token.isEmpty());
      writer = startWriter(this, {mode, _devstack.baseUrl(), folder, token});
      QString output;
      const QRegularExpression roomLine(QStringLiteral("room ([0-9a-f]{32})"));
      QTRY_VERIFY2_WITH_TIMEOUT(
          roomLine.match(output += QString::fromUtf8(writer->readAll())).hasMatch(),
          qPrintable(output), 20000);
      phone.join(_devstack.baseUrl(), roomLine.match(output).captured(1));
      QTRY_VERIFY_WITH_TIMEOUT(!phone.offers.isEmpty(), 20000);
      phone.sendJson({{"type", "put-start"}, {"id", "p"}, {"name", finalName}});
      phone.sendBytes(QByteArray(kWritten, 'p'));
    }
    const auto end = qScopeGuard([writer] {
      writer->kill();
      writer->waitForFinished();
    });

    // Halfway: what arrived is on disk under the part file's name.
    QTRY_VERIFY2_WITH_TIMEOUT(
        partFiles(folder).size() == 1 && partFiles(folder).first().size() == kWritten,
        qPrintable(everything(folder).join(u' ')), 20000);
    QVERIFY(::kill(pid_t(writer->processId()), SIGKILL) == 0);
    QVERIFY(writer->waitForFinished(10000));
    QCOMPARE(writer->exitStatus(), QProcess::CrashExit);
    QVERIFY(!QFileInfo::exists(folder + u'/' + finalName));
    QCOMPARE(partFiles(folder).size(), 1);

    // The next start removes our part file and nothing else.
    QProcess *next = startWriter(this, {QStringLiteral("start"), folder});
    QVERIFY(next->waitForFinished(20000));
    QVERIFY2(next->readAll().contains("done"), qPrintable(everything(folder).join(u' ')));
    QCOMPARE(everything(folder), kNotOurs);
    for (const QString &name : kNotOurs) QCOMPARE(readFile(folder + u'/' + name), "theirs");
  }
};

VEXAL_TEST_MAIN(KilledWriterTest)
#include "tst_killed_writer.moc"
