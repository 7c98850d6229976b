// Files written under a temporary sibling name and renamed when whole: never over another file,
// never left behind, swept after a crash, marked with where they came from.

#include "platform/part_file.h"
#include "support/test_environment.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/xattr.h>

namespace {

QStringList names(const QString &folder) {
  // QDir::System also lists symbolic links, including dangling ones, and QDir::Name sorts the
  // result, so the lists compare directly with sorted expectations.
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

using testsupport::readFile;

void writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

}  // namespace

class PartFileTest : public QObject {
  Q_OBJECT

 private slots:
  void aWholeFileGetsItsNameAndNothingElseStays() {
    QTemporaryDir dir;
    PartFile part;
    QVERIFY(part.open(dir.path(), QStringLiteral("photo.png")));
    QVERIFY(part.write("abc"));
    // While it is written, only the temporary name is there, and it says what it will be.
    const QStringList during = names(dir.path());
    // open already creates the temporary file, so one entry exists before finishAs is called.
    QCOMPARE(during.size(), 1);
    QVERIFY(during.first().startsWith(QStringLiteral("photo.png.")));
    QVERIFY(during.first().endsWith(QStringLiteral(".vexal-part")));
    QVERIFY(part.write("def"));
    QVERIFY(part.finishAs(dir.filePath("photo.png")));
    // After finishAs, the temporary name is gone and only the final name is listed.
    QCOMPARE(names(dir.path()), QStringList{"photo.png"});
    QCOMPARE(readFile(dir.filePath("photo.png")), QByteArray("abcdef"));
  }

  void anExistingFileIsNeverReplaced_data() {
    QTest::addColumn<bool>("asLink");
    QTest::newRow("a file") << false;
    QTest::newRow("a dangling link") << true;
  }
  void anExistingFileIsNeverReplaced() {
    QFETCH(bool, asLink);
    QTemporaryDir dir;
    const QString target = dir.filePath("photo.png");
    // A dangling link does not exist for QFileInfo::exists, so refusing it shows that the taken
    // name itself counts, not what it points to.
    if (asLink)
      QVERIFY(QFile::link(dir.filePath("nowhere"), target));
    else
      writeFile(target, "theirs");
    PartFile part;
    QVERIFY(part.open(dir.path(), QStringLiteral("photo.png")));
    QVERIFY(part.write("ours"));
    QVERIFY(!part.finishAs(target));
    // existed() tells the caller that the refusal came from a taken name, which is the cue to try
    // another.
    QVERIFY(part.existed());
    if (!asLink) QCOMPARE(readFile(target), QByteArray("theirs"));
    // The rename did not follow the link to create "nowhere".
    QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
    // Another name still works, and the part file is the one that moves.
    QVERIFY(part.finishAs(dir.filePath("photo (1).png")));
    QCOMPARE(readFile(dir.filePath("photo (1).png")), QByteArray("ours"));
    QCOMPARE(names(dir.path()).filter(QStringLiteral(".vexal-part")), QStringList());
  }

  void anUnfinishedFileIsDeleted() {
    QTemporaryDir dir;
    {
      PartFile part;
      QVERIFY(part.open(dir.path(), QStringLiteral("a.png")));
      QVERIFY(part.write("half"));
    }
    // Destroying a PartFile that was never finished removes its temporary file.
    QCOMPARE(names(dir.path()), QStringList());
  }

  // Only our own temporary names go, and only those no running process is writing.
  void leftoversAreSweptButNotFilesInUse() {
    QTemporaryDir dir;
    writeFile(dir.filePath("crashed.png.0123456789abcdef.vexal-part"), "half");
    writeFile(dir.filePath("engine.png.0123456789abcdef.vexal-part.download"), "half");
    writeFile(dir.filePath("browser.png.part"), "another program's");
    writeFile(dir.filePath("done.png"), "whole");
    QVERIFY(QFile::link(dir.filePath("done.png"), dir.filePath("link.vexal-part")));
    PartFile busy;
    QVERIFY(busy.open(dir.path(), QStringLiteral("busy.png")));
    // busy is still open, so its temporary file must survive the sweep.
    const QString busyName = QFileInfo(busy.tempPath()).fileName();

    // Two files go: the crashed part file and the one with ".download" after the part suffix. The
    // other program's ".part" file, the finished file, the link and the busy file stay.
    QCOMPARE(PartFile::removeLeftovers(dir.path()), 2);
    QStringList expected{"browser.png.part", "done.png", "link.vexal-part", busyName};
    expected.sort();
    QCOMPARE(names(dir.path()), expected);
    QCOMPARE(readFile(dir.filePath("done.png")), QByteArray("whole"));
  }

  void theOriginIsRecordedWithoutSecrets() {
    QTemporaryDir dir(testsupport::homeDir() + "/origin-XXXXXX");
    PartFile part;
    QVERIFY(part.open(dir.path(), QStringLiteral("a.png")));
    // The address carries a user, a password, a query and a fragment; only the scheme, host and
    // path are expected in the attribute.
    part.markOrigin(QUrl("https://user:pw@files.example/img/a.png?sig=SECRET#frag"));
    QVERIFY(part.finishAs(dir.filePath("a.png")));
    char value[512] = {};
    const ssize_t n = ::getxattr(QFile::encodeName(dir.filePath("a.png")).constData(),
                                 "user.xdg.origin.url", value, sizeof value);
    // File systems without user attributes answer ENOTSUP, and the test is skipped there.
    if (n < 0 && errno == ENOTSUP) QSKIP("this file system keeps no user attributes");
    QVERIFY2(n > 0, strerror(errno));
    QCOMPARE(QByteArray(value, int(n)), QByteArray("https://files.example/img/a.png"));
  }
};

VEXAL_TEST_MAIN(PartFileTest)
#include "tst_part_file.moc"
