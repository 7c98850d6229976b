/*
 * Checks the file-name helpers against fixed tables: how safeFileName cleans outside text, the
 * limits its results keep, extension and MIME lookups, the extension chosen for an image type,
 * size text, numbered free names, path equality, and files made on disk. Most slots take their
 * rows from a matching _data function and compare each row in one line. Every test that touches
 * the disk works in its own fresh QTemporaryDir. createUniqueFile's task is driven to completion
 * through awaitTask, and the CreatedFile it yields is checked only after the optional is known to
 * hold one.
 */
#include "platform/file_names.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <qcoro/qcorotask.h>

class FileNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void safeFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The input is 80 'a', 116 'b' and ".png", 200 code units in all. The last 120 are the 116 'b'
    // plus ".png", so the expected cut drops exactly the 80 'a' and keeps the end of the name,
    // where the extension is.
    const QString long200 = QString(80, u'a') + QString(116, u'b') + QStringLiteral(".png");
    // Everything up to the last slash is dropped, and ':' and '?' are each replaced by one '_'.
    QTest::newRow("folder and invalid characters") << "dir/x:y?.png"
                                                   << "x_y_.png";
    // Backslashes also count as folder separators, so only the last part of a Windows path is
    // kept.
    QTest::newRow("backslash folders") << "C:\\Users\\me\\pic.jpg"
                                       << "pic.jpg";
    QTest::newRow("hidden file") << ".hidden"
                                 << "hidden";
    // Removing the leading dot turns an extension-only name into a plain "png", not a hidden file.
    QTest::newRow("extension only") << ".png"
                                    << "png";
    // A name that is empty once its blanks are removed falls back to "file".
    QTest::newRow("blanks") << "   "
                            << "file";
    QTest::newRow("empty") << ""
                           << "file";
    QTest::newRow("200 characters keep the last 120") << long200 << long200.right(120);
    // The literal is split after "\x01" because C++ would otherwise read the following 'b' as a
    // further hex digit of that escape. Each control character becomes one '_'.
    QTest::newRow("control characters") << QStringLiteral(
                                               "a\x01"
                                               "b\nc\td.png")
                                        << "a_b_c_d.png";
    QTest::newRow("all the invalid ones") << "<>:\"|?*.txt"
                                          << "_______.txt";
    // Invisible characters that make a name read as another one.
    QTest::newRow("right-to-left override")
        << QStringLiteral("invoice\u202Egnp.exe") << "invoice_gnp.exe";
    // Each direction mark, embedding and isolate is replaced by '_', not deleted, so U+2069 just
    // before ".png" leaves "f_.png".
    QTest::newRow("direction marks, embeddings and isolates")
        << QStringLiteral("a\u200Eb\u200Fc\u202Ad\u202Ce\u2066f\u2069.png") << "a_b_c_d_e_f_.png";
    // A byte-order mark at the very start also becomes '_', and that leading '_' is kept.
    QTest::newRow("zero-width characters and the byte-order mark")
        << QStringLiteral("\uFEFFx\u200By\u200Cz\u200D.png") << "_x_y_z_.png";
    // Outside input: a name must never leave its folder or become something else on disk.
    QTest::newRow("parent folders") << "../../x"
                                    << "x";
    QTest::newRow("absolute path") << "/etc/passwd"
                                   << "passwd";
    // ".." is made only of dots, so nothing is left after cleanup and the "file" fallback applies.
    QTest::newRow("only dots") << ".."
                               << "file";
    // Leading dots and blanks are stripped together until the first other character, so ".
    // .bashrc" loses all three.
    QTest::newRow("dots and blanks mixed") << ". .bashrc"
                                           << "bashrc";
    QTest::newRow("trailing dot") << "photo.png."
                                  << "photo.png";
    // Trailing dots and blanks are stripped in the same way: "report . . " ends as "report".
    QTest::newRow("trailing dots and blanks") << "report . . "
                                              << "report";
    // A Windows device name is kept but gets a '_' in front. This applies with or without an
    // extension, in any case, and after the folder part has been dropped.
    QTest::newRow("device name") << "CON"
                                 << "_CON";
    QTest::newRow("device name with extension") << "nul.txt"
                                                << "_nul.txt";
    QTest::newRow("numbered device, lower case") << "com1.png"
                                                 << "_com1.png";
    QTest::newRow("device name after folder") << "x/LPT9"
                                              << "_LPT9";
    // COM10 has two digits and "console" is longer than CON, so neither counts as a device name
    // and both stay unchanged.
    QTest::newRow("not a device name") << "COM10.png"
                                       << "COM10.png";
    QTest::newRow("console is not a device name") << "console.log"
                                                  << "console.log";
    // Cut to the byte limit, a device name has no room for a mark in front.
    const QString cjk(77, QChar(0x5199));
    // The input is "abccon." (7 bytes), 77 CJK characters (231 bytes) and "12345" (5 bytes), 243
    // bytes in all. Cutting "abc" brings it to 240 bytes and exposes "con". The '_' mark then
    // needs one more byte, so the 'c' goes too, and "_on." plus the rest is again 240 bytes.
    QTest::newRow("device name at the byte limit")
        << QStringLiteral("abccon.") + cjk + QStringLiteral("12345")
        << QStringLiteral("_on.") + cjk + QStringLiteral("12345");
    // A lone high surrogate is replaced by '_'.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x.png") << "_x.png";
    // A cut that lands just before a dot must not produce a hidden file.
    const QString dotCut =
        QString(100, u'x') + QStringLiteral(".") + QString(115, u'y') + QStringLiteral(".png");
    // The input is 100 'x', ".", 115 'y' and ".png", 220 units. Its last 120 units would begin
    // with the dot, so that dot is dropped as well and 119 units remain.
    QTest::newRow("cut lands on a dot") << dotCut << dotCut.right(119);
    // A cut inside a surrogate pair drops the lone half.
    QString emoji;
    for (int i = 0; i < 100; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    emoji += u'a';
    // 100 emoji take 200 UTF-16 units, plus the 'a'. The last 120 units start on a low surrogate,
    // so that half is dropped, leaving 59 whole pairs and the 'a': 119 units and 237 UTF-8 bytes.
    QTest::newRow("cut inside a surrogate pair") << emoji << emoji.right(119);
  }

  void safeFileName() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // The "::" prefix reaches the free function, since this slot has the same name.
    QCOMPARE(::safeFileName(name), expected);
  }

  // Whatever comes in, the result can be created inside a folder and stays there.
  void safeFileNameLandsInsideTheFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("10,000 characters") << QString(10000, u'n');
    // Each CJK character takes three UTF-8 bytes, so here the 240-byte limit binds before the
    // 120-unit one.
    QTest::newRow("120 CJK characters") << QString(200, QChar(0x6F22)) + QStringLiteral(".png");
    QTest::newRow("traversal with backslashes") << "..\\..\\..\\evil.exe";
    QTest::newRow("NUL byte") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("all control characters") << [] {
      QString s;
      for (int c = 0; c < 32; ++c) s += QChar(c);
      return s;
    }();
    // The trailing slash leaves nothing after the last separator, yet a nonempty name must still
    // come out and be creatable.
    QTest::newRow("device name as folder") << "CON/";
  }

  // createUniqueFile is given the raw name, not the cleaned one, so these rows also check that it
  // does its own cleanup before touching the disk.
  void safeFileNameLandsInsideTheFolder() {
    QFETCH(QString, name);
    const QString safe = ::safeFileName(name);
    QVERIFY(!safe.isEmpty());
    QVERIFY(safe.size() <= 120);
    QVERIFY(safe.toUtf8().size() <= 240);
    QVERIFY(!safe.startsWith(u'.'));
    QVERIFY(!safe.endsWith(u'.') && !safe.endsWith(u' '));
    QTemporaryDir dir;
    const std::optional<CreatedFile> created =
        testsupport::awaitTask(createUniqueFile(dir.path(), name));
    QVERIFY(created);
    QVERIFY2(created->ok(), qPrintable(created->error));
    // The file's absolutePath and the folder's absoluteFilePath both name the folder itself. They
    // match only when the file sits directly in dir, not in a subfolder or elsewhere.
    QCOMPARE(QFileInfo(created->path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QVERIFY(QFileInfo(created->path).isFile());
  }

  // The expected extension is the lower-cased text after the last dot, and a name whose only dot
  // is first or last has none. Only png, jpg, jpeg, webp and gif count as image names, even though
  // bmp and heic still map to image/ types. The unknown extension and a missing one both give
  // application/octet-stream.
  void extensionsAndMimeTypes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("mime");
    QTest::newRow("png") << "a.png"
                         << "png" << true << "image/png";
    QTest::newRow("upper-case JPG") << "A.JPG"
                                    << "jpg" << true << "image/jpeg";
    QTest::newRow("jpeg") << "a.b.jpeg"
                          << "jpeg" << true << "image/jpeg";
    QTest::newRow("webp") << "x.webp"
                          << "webp" << true << "image/webp";
    QTest::newRow("gif") << "x.gif"
                         << "gif" << true << "image/gif";
    QTest::newRow("bmp is no image name") << "x.bmp"
                                          << "bmp" << false << "image/bmp";
    QTest::newRow("heic") << "x.heic"
                          << "heic" << false << "image/heic";
    QTest::newRow("mp4") << "x.mp4"
                         << "mp4" << false << "video/mp4";
    QTest::newRow("mov") << "x.MOV"
                         << "mov" << false << "video/quicktime";
    QTest::newRow("pdf") << "notes.pdf"
                         << "pdf" << false << "application/pdf";
    QTest::newRow("outside the table, known to the system") << "x.zip"
                                                            << "zip" << false << "application/zip";
    QTest::newRow("text") << "notes.TXT"
                          << "txt" << false << "text/plain";
    QTest::newRow("unknown") << "x.vexal-unknown"
                             << "vexal-unknown" << false << "application/octet-stream";
    QTest::newRow("no dot") << "README"
                            << "" << false << "application/octet-stream";
    QTest::newRow("leading dot only") << ".png"
                                      << "" << false << "application/octet-stream";
    QTest::newRow("trailing dot") << "x."
                                  << "" << false << "application/octet-stream";
  }

  void extensionsAndMimeTypes() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(bool, image);
    QFETCH(QString, mime);
    QCOMPARE(detail::_extension(name), extension);
    QCOMPARE(isImageName(name), image);
    QCOMPARE(mimeFromName(name), mime);
  }

  void extensionForImageMime_data() {
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("extension");
    QTest::newRow("png") << "image/png"
                         << ".png";
    QTest::newRow("upper case") << "IMAGE/PNG"
                                << ".png";
    QTest::newRow("webp") << "image/webp"
                          << ".webp";
    QTest::newRow("gif") << "image/gif"
                         << ".gif";
    // image/jpeg maps to ".jpg", as does any image type other than png, webp or gif. The
    // upper-case row shows the type is matched without regard to case.
    QTest::newRow("jpeg") << "image/jpeg"
                          << ".jpg";
    QTest::newRow("anything else") << "image/avif"
                                   << ".jpg";
  }

  void extensionForImageMime() {
    QFETCH(QString, mime);
    QFETCH(QString, extension);
    QCOMPARE(::extensionForImageMime(mime), extension);
  }

  // Below 1024 the text is whole bytes. Up to 1048575 it is whole KB rounded down: 1048575/1024 is
  // about 1023.999, giving "1023 KB". From 1 MiB it is MB with one decimal, half rounding up:
  // 1310720 is exactly 1.25 MiB and gives "1.3", one byte less gives "1.2", and 10443817 (about
  // 9.96 MiB) gives "10.0".
  void humanSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0 B";
    QTest::newRow("512") << qint64(512) << "512 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1 KB";
    QTest::newRow("1048575") << qint64(1048575) << "1023 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
    QTest::newRow("1.25 MiB rounds half up") << qint64(1310720) << "1.3 MB";
    QTest::newRow("just under a half") << qint64(1310719) << "1.2 MB";
    QTest::newRow("9.96 MiB") << qint64(10443817) << "10.0 MB";
    QTest::newRow("256 MiB") << qint64(268435456) << "256.0 MB";
  }

  void humanSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(::humanSize(bytes), text);
  }

  // The number goes in before the last dot, so "a.tar.gz" becomes "a.tar (1).gz", and a name
  // without a dot gets " (1)" at its end. In the last row, "%1" and "%2" must come out literally.
  void uniqueNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("photo") << "photo.png"
                           << QStringList{"photo.png", "photo (1).png", "photo (2).png"};
    QTest::newRow("no extension") << "README" << QStringList{"README", "README (1)"};
    QTest::newRow("several dots") << "a.tar.gz" << QStringList{"a.tar.gz", "a.tar (1).gz"};
    QTest::newRow("percent signs stay") << "%1 %2.png" << QStringList{"%1 %2.png", "%1 %2 (1).png"};
  }

  // uniqueFile skips taken names; createUniqueFile creates them, so each call takes the next one.
  void uniqueNames() {
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // uniqueFile only picks a free name and creates nothing, so on an empty folder it returns the
    // first expected name.
    QCOMPARE(uniqueFile(dir.path(), name), QDir(dir.path()).filePath(expected.first()));
    for (const QString &want : expected) {
      const std::optional<CreatedFile> created =
          testsupport::awaitTask(createUniqueFile(dir.path(), name));
      QVERIFY(created);
      QVERIFY2(created->ok(), qPrintable(created->error));
      QCOMPARE(QFileInfo(created->path).fileName(), want);
      // Every file made is empty.
      QCOMPARE(QFileInfo(created->path).size(), 0);
    }
  }

  // Paths in a folder holding "folder/", "other/" and "link" (to "folder"); "missing" is not there.
  void isSameFile_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // Existing paths are expected to match after the trailing slash, dot segments and the link are
    // resolved. Missing paths are compared as cleaned text, with case ignored only on Windows.
    QTest::newRow("existing, trailing slash") << "folder"
                                              << "folder/" << true;
    QTest::newRow("existing, dot segments") << "folder"
                                            << "./other/../folder" << true;
    QTest::newRow("existing, through a link") << "folder"
                                              << "link" << true;
    QTest::newRow("existing, another folder") << "folder"
                                              << "other" << false;
    QTest::newRow("missing, trailing slash") << "missing"
                                             << "missing/" << true;
    QTest::newRow("missing, dot segments") << "missing"
                                           << "other/../missing" << true;
    QTest::newRow("missing, another name") << "missing"
                                           << "missing2" << false;
#ifdef Q_OS_WIN
    QTest::newRow("missing, other case") << "missing"
                                         << "MISSING" << true;
#else
    QTest::newRow("missing, other case") << "missing"
                                         << "MISSING" << false;
#endif
  }

  void isSameFile() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    const QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("other")));
    // Creates "link" pointing at "folder".
    QVERIFY(
        QFile::link(dir.filePath(QStringLiteral("folder")), dir.filePath(QStringLiteral("link"))));
    QCOMPARE(::isSameFile(dir.filePath(a), dir.filePath(b)), same);
    // Both argument orders are checked, since the answer must not depend on which path comes
    // first.
    QCOMPARE(::isSameFile(dir.filePath(b), dir.filePath(a)), same);
  }

  void createUniqueFileMakesMissingFolders() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/b/c"));
    const std::optional<CreatedFile> created =
        testsupport::awaitTask(createUniqueFile(folder, QStringLiteral("x:y.txt")));
    QVERIFY(created);
    QVERIFY2(created->ok(), qPrintable(created->error));
    // The folders a/b/c are made on the way, and the file gets the cleaned name, with ':' replaced
    // by '_'.
    QCOMPARE(created->path, QDir(folder).filePath(QStringLiteral("x_y.txt")));
  }

  // A link left in the folder (for example pointing outside it) is a taken name: the new file
  // gets the next number instead of being written through the link.
  void createUniqueFileNeverFollowsALink() {
    QTemporaryDir dir, outside;
    const QString target = outside.filePath(QStringLiteral("victim.png"));
    // The link points at a file that does not exist, outside dir. "x.png" is still taken by the
    // link itself.
    QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("x.png"))));
    const std::optional<CreatedFile> created =
        testsupport::awaitTask(createUniqueFile(dir.path(), QStringLiteral("x.png")));
    QVERIFY(created);
    QVERIFY2(created->ok(), qPrintable(created->error));
    QCOMPARE(QFileInfo(created->path).fileName(), QStringLiteral("x (1).png"));
    // The link's target was never created, so nothing was written through the link.
    QVERIFY(!QFileInfo::exists(target));
  }

  void createUniqueFileReportsAFolderItCannotMake() {
    QTemporaryDir dir;
    // A plain file named "taken" stands where a folder would have to be, so "taken/sub" cannot be
    // made.
    QFile blocker(dir.filePath(QStringLiteral("taken")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::optional<CreatedFile> created = testsupport::awaitTask(
        createUniqueFile(blocker.fileName() + QStringLiteral("/sub"), QStringLiteral("a.png")));
    QVERIFY(created);
    // Failure comes back as a CreatedFile that is not ok and carries a message, not as an empty
    // optional.
    QVERIFY(!created->ok());
    QVERIFY(!created->error.isEmpty());
  }
};

VEXAL_TEST_MAIN(FileNamesTest)
#include "tst_file_names.moc"
