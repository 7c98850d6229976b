// The writing paths killed with SIGKILL halfway through a file: the studio's download and the web
// app screen's from a server that stops sending, and a file from the phone through the stand-in
// relay. Nothing may stand under a final name half-written; the part file left behind goes at the
// next start, and nothing that is not ours goes with it.

#include "devstack_process.h"
#include "platform/part_file.h"
#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "scripted_phone.h"
#include "screens/webapp/download_bridge.h"
#include "support/recording_http_server.h"
#include "support/test_environment.h"
#include "support/test_files.h"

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
const QStringList kNotOurs{"holiday.vexal-part.txt", "movie.mkv.crdownload", "notes.part",
                           "report.vexal-part"};

QStringList everything(const QString &folder) {
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QFileInfoList partFiles(const QString &folder) {
  return QDir(folder).entryInfoList({QStringLiteral("*.????????????????") + PartFile::suffix},
                                    QDir::Files | QDir::Hidden);
}

// Where the phone link saves what the phone sends.
QString receiveFolder() { return testsupport::homeDir() + "/received"; }

using testsupport::readFile;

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
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
    QVERIFY2(_devstack.start(), qPrintable(_devstack.output()));
    _http.start();
    _http.on("GET", "/film.mp4", ScriptedReply::stall(QByteArray(kWritten, 'f'), "video/mp4"));
  }

  void aKilledWriteLeavesAPartFileThatTheNextStartSweeps_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("folder");
    QTest::newRow("download") << "download"
                              << QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QTest::newRow("web app download")
        << "web-app-download" << webapp::DownloadBridge::storageFolder();
    QTest::newRow("file from the phone") << "receive" << receiveFolder();
  }
  void aKilledWriteLeavesAPartFileThatTheNextStartSweeps() {
    QFETCH(QString, mode);
    QFETCH(QString, folder);
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : kNotOurs) {
      QFile f(folder + u'/' + name);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("theirs");
    }

    QProcess *writer = nullptr;
    ScriptedPhone phone;
    if (mode != u"receive") {
      writer = startWriter(this, {mode, _http.baseUrl() + "/film.mp4"});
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
      phone.sendJson({{"type", "put-start"}, {"id", "p"}, {"name", "clip.mp4"}});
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
    // Besides what was there, only the part file: no file under a final name.
    QStringList left = everything(folder);
    left.removeIf([](const QString &name) { return kNotOurs.contains(name); });
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first(), partFiles(folder).first().fileName());

    // The next start removes our part file and nothing else.
    QProcess *next = startWriter(this, {QStringLiteral("start"), receiveFolder()});
    QVERIFY(next->waitForFinished(20000));
    QVERIFY2(next->readAll().contains("done"), qPrintable(everything(folder).join(u' ')));
    QCOMPARE(everything(folder), kNotOurs);
    for (const QString &name : kNotOurs) QCOMPARE(readFile(folder + u'/' + name), "theirs");
  }
};

VEXAL_TEST_MAIN(KilledWriterTest)
#include "tst_killed_writer.moc"
