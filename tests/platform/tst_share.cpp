// The share facility with its own share sheet, driven as a person would on a real X display: the
// clipboard, the default application, the file manager and the mail handler on real files.

#include "pending_task.h"
#include "platform/file_mime_data.h"
#include "platform/platform.h"
#include "platform/qt_facilities.h"
#include "platform/share.h"
#include "platform/share_actions.h"
#include "platform/share_sheet.h"
#include "stub_program.h"
#include "support/test_environment.h"
#include "support/test_images.h"

#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

// Each test starts a share call as a task, finds the sheet among shown dialogs, clicks buttons
// found by object name, and waits for the task's ShareResult. Files are written into a temporary
// directory kept for the whole run.
class TestShare : public QObject {
  Q_OBJECT

  QTemporaryDir _files;
  QWidget _window;

  // Returns the full path in the temporary directory; the tests compare it against clipboard URLs
  // and the arguments that stub programs received.
  QString writeFile(const QString &name, const QByteArray &bytes) {
    QFile f(_files.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
  }

  QString writePicture(const QString &name) {
    // A 24-pixel PNG; later checks compare image sizes against QSize(24, 24).
    return writeFile(name, testsupport::pngBytes(24, QColor(0xF5, 0xA6, 0x23)));
  }

  static ShareSheet *openSheet() { return shownDialog<ShareSheet>(); }

  // A failed QVERIFY here returns only from this helper. The calling test then fails when its
  // QTRY_VERIFY times out.
  static void choose(const char *button) {
    ShareSheet *sheet = openSheet();
    QVERIFY(sheet);
    auto *b = sheet->findChild<QPushButton *>(QLatin1String(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
  }

 private slots:
  // The window is shown and handed to the facilities before any share runs. cleanupTestCase resets
  // Platform so nothing registered outlives the window.
  void initTestCase() {
    _window.resize(640, 480);
    _window.show();
    registerQtFacilities(&_window);
  }
  void cleanupTestCase() { Platform::reset(); }

  void copyPutsTheFilesOnTheClipboard_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("picture");
    // The picture column is true only for a single PNG; two files, a text file, or text alone
    // carry no image.
    QTest::newRow("one picture") << QStringList{"look.png"} << "" << true;
    QTest::newRow("two files") << QStringList{"look.png", "notes.txt"} << "" << false;
    QTest::newRow("a text file alone") << QStringList{"notes.txt"} << "" << false;
    QTest::newRow("text only") << QStringList{} << "see this" << false;
  }

  void copyPutsTheFilesOnTheClipboard() {
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(bool, picture);
    // Cleared first so data left by an earlier row cannot pass this one.
    QGuiApplication::clipboard()->clear();
    ShareRequest request{QStringLiteral("VEXAL images"), text, {}};
    QList<QUrl> urls;
    for (const QString &name : names) {
      const QString path = name.endsWith(".png") ? writePicture(name) : writeFile(name, "notes");
      request.files.append({path, name.endsWith(".png") ? "image/png" : "text/plain"});
      urls.append(QUrl::fromLocalFile(path));
    }
    auto result = startTask(Platform::share().share(request));
    choose("shareCopy");
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, ShareResult::success);

    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->urls(), urls);
    if (urls.isEmpty()) {
      QCOMPARE(data->text(), text);
    } else {
      QByteArray gnome = "copy";
      for (const QUrl &u : urls) gnome += '\n' + u.toEncoded();
      QCOMPARE(data->data("x-special/gnome-copied-files"), gnome);
    }
    QCOMPARE(data->hasImage(), picture);
    if (picture) QCOMPARE(qvariant_cast<QImage>(data->imageData()).size(), QSize(24, 24));
  }

  // What a drag or a copy hands over: the URLs always, the picture only for one picture, and read
  // only when the receiver asks (here the file is written after the data is made).
  void filesHandedOverCarryThePictureOnDemand() {
    const QString later = _files.filePath("later.png");
    // The file must not exist when the data is made. hasImage is then true for one .png path
    // alone, before there are any bytes to read.
    QFile::remove(later);
    std::unique_ptr<FileMimeData> one(FileMimeData::forPaths({later}));
    QVERIFY(one->hasImage());
    const QString written = writePicture("later.png");
    QCOMPARE(written, later);
    QCOMPARE(qvariant_cast<QImage>(one->imageData()).size(), QSize(24, 24));
    QVERIFY(QImage::fromData(one->data("image/png")).size() == QSize(24, 24));
    QCOMPARE(one->urls(), QList<QUrl>{QUrl::fromLocalFile(later)});
    // With two paths, no picture is offered even though one is a PNG.
    std::unique_ptr<FileMimeData> two(
        FileMimeData::forPaths({later, writeFile("notes.txt", "notes")}));
    QVERIFY(!two->hasImage());
    QCOMPARE(two->urls().size(), 2);
  }

  void closingWithoutAChoiceIsDismissed_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("escape key") << "escape";
  }

  // Closing with Cancel or with Escape both give dismissed rather than success.
  void closingWithoutAChoiceIsDismissed() {
    QFETCH(QString, how);
    auto result =
        startTask(Platform::share().share({"", "", {{writePicture("a.png"), "image/png"}}}));
    ShareSheet *sheet = openSheet();
    QVERIFY(sheet);
    if (how == "cancel")
      QTest::mouseClick(sheet->findChild<QPushButton *>("shareCancel"), Qt::LeftButton);
    else
      QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, ShareResult::dismissed);
  }

  // A file that was never written leaves nothing to share. The result is unavailable, and no
  // visible sheet may be left among the top-level widgets.
  void nothingToShareIsUnavailable() {
    auto result = startTask(Platform::share().share(
        {"subject", "", {{_files.filePath("never-written.png"), "image/png"}}}));
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, ShareResult::unavailable);
    for (QWidget *w : QApplication::topLevelWidgets())
      QVERIFY(!qobject_cast<ShareSheet *>(w) || !w->isVisible());
  }

  void openHandsTheFileToItsApplication() {
    // StubPrograms stands in for xdg-open and records its arguments. The file name contains a
    // space, and it must still arrive as a single file URL argument.
    StubPrograms stubs;
    stubs.add("xdg-open");
    const QString path = writePicture("open me.png");
    auto result = startTask(Platform::share().share({"", "", {{path, "image/png"}}}));
    choose("shareOpen");
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, ShareResult::success);
    QCOMPARE(stubs.arguments("xdg-open"), QStringList{QUrl::fromLocalFile(path).toString()});
  }

  void runnableFilesAreNotOpened_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("opens");
    // opens is both what canOpen must return and whether the sheet offers Open. Blocked rows
    // include launchers, scripts, a set executable bit, HTML, SVG, JS, Windows programs, unknown
    // extensions, and JPEG bytes under a runnable extension or none.
    QTest::newRow("picture") << "a.png" << QByteArray() << false << true;
    QTest::newRow("pdf") << "a.pdf" << QByteArray("%PDF-1.4\n") << false << true;
    QTest::newRow("launcher entry")
        << "a.desktop" << QByteArray("[Desktop Entry]\nType=Application\nExec=sh\n") << false
        << false;
    QTest::newRow("script") << "a.sh" << QByteArray("#!/bin/sh\necho\n") << false << false;
    QTest::newRow("executable bit") << "a.txt" << QByteArray("plain") << true << false;
    QTest::newRow("plain text") << "b.txt" << QByteArray("plain") << false << true;
    QTest::newRow("web page") << "a.html" << QByteArray("<html><script></script>") << false
                              << false;
    QTest::newRow("drawing with scripts") << "a.svg" << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")
                                          << false << false;
    QTest::newRow("script for the desktop's host") << "a.js" << QByteArray("alert(1)") << false
                                                    << false;
    QTest::newRow("windows program") << "a.exe" << QByteArray("MZ\x90") << false << false;
    QTest::newRow("unknown kind") << "a.qqq" << QByteArray("\x01\x02") << false << false;
    const QByteArray jpeg = testsupport::imageBytes("JPEG");
    // The Windows shell opens by the name's extension alone: a picture's bytes under a runnable
    // or unknown extension would run there.
    QTest::newRow("jpeg bytes as a screen saver") << "photo.scr" << jpeg << false << false;
    QTest::newRow("jpeg bytes as an html application") << "a.hta" << jpeg << false << false;
    QTest::newRow("jpeg bytes as a shortcut") << "x.lnk" << jpeg << false << false;
    QTest::newRow("jpeg bytes as a program") << "y.exe" << jpeg << false << false;
    QTest::newRow("jpeg bytes without an extension") << "photo" << jpeg << false << false;
    QTest::newRow("jpeg bytes as a jpeg") << "photo.jpg" << jpeg << false << true;
  }

  void runnableFilesAreNotOpened() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, executable);
    QFETCH(bool, opens);
    // Empty bytes mean a real PNG is written. A set executable flag adds the owner's execute bit.
    const QString path = bytes.isEmpty() ? writePicture(name) : writeFile(name, bytes);
    if (executable) QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    QCOMPARE(ShareActions::canOpen(path), opens);
    StubPrograms stubs;
    stubs.add("xdg-open");
    // The declared type is application/octet-stream, so the Open decision cannot come from the
    // request's MIME type.
    auto result =
        startTask(Platform::share().share({"", "", {{path, "application/octet-stream"}}}));
    ShareSheet *sheet = openSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->findChild<QPushButton *>("shareOpen") != nullptr, opens);
    sheet->reject();
    QTRY_VERIFY(result->has_value());
    // Whatever the row, the sheet is rejected, so xdg-open must never have been called.
    QVERIFY(stubs.arguments("xdg-open").isEmpty());
  }

  // Show in Folder with no file-manager service on the bus must fall back to opening the
  // containing directory, which is the temporary directory.
  void showInFolderOpensTheFileManager() {
    StubPrograms stubs;
    stubs.add("xdg-open");
    const QString path = writePicture("shown.png");
    auto result = startTask(Platform::share().share({"", "", {{path, "image/png"}}}));
    choose("shareShowInFolder");
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, ShareResult::success);
    // No file-manager service on this bus: the folder itself.
    QCOMPARE(stubs.arguments("xdg-open"),
             QStringList{QUrl::fromLocalFile(_files.path()).toString()});
  }

  void emailAttachesTheFiles_data() {
    QTest::addColumn<int>("handlerExit");
    QTest::addColumn<ShareResult>("expected");
    // The stub's exit code decides the outcome: 0 gives success, 3 gives unavailable.
    QTest::newRow("mail program took it") << 0 << ShareResult::success;
    QTest::newRow("no mail program") << 3 << ShareResult::unavailable;
  }

  void emailAttachesTheFiles() {
    QFETCH(int, handlerExit);
    QFETCH(ShareResult, expected);
    StubPrograms stubs;
    stubs.add("xdg-email", handlerExit);
    const QString one = writePicture("one.png");
    const QString two = writeFile("two.txt", "two");
    auto result = startTask(Platform::share().share(
        {"VEXAL images", "from the studio", {{one, "image/png"}, {two, "text/plain"}}}));
    choose("shareEmail");
    QTRY_VERIFY(result->has_value());
    QCOMPARE(**result, expected);
    // Arguments are checked in order: UTF-8 flag, subject, body, then one --attach per file in
    // request order.
    QCOMPARE(stubs.arguments("xdg-email"),
             (QStringList{"--utf8", "--subject", "VEXAL images", "--body", "from the studio",
                          "--attach", one, "--attach", two}));
  }

  void sheetLooksRight() {
    // The sheet as a person sees it, kept for a look.
    auto result = startTask(Platform::share().share(
        {"VEXAL images",
         "",
         {{writePicture("p1.png"), "image/png"}, {writePicture("p2.png"), "image/png"}}}));
    ShareSheet *sheet = openSheet();
    QVERIFY(sheet);
    QVERIFY(sheet->findChild<QPushButton *>("shareCopy"));
    // Two files are shared, so Open is not offered.
    QVERIFY(!sheet->findChild<QPushButton *>("shareOpen"));  // one file only
    QVERIFY(sheet->findChild<QPushButton *>("shareShowInFolder"));
    // A screenshot is saved only when VEXAL_SCREENSHOT_DIR is set.
    if (!qEnvironmentVariableIsEmpty("VEXAL_SCREENSHOT_DIR"))
      sheet->grab().save(qEnvironmentVariable("VEXAL_SCREENSHOT_DIR") + "/share_sheet.png");
    sheet->reject();
    QTRY_VERIFY(result->has_value());
  }
};

VEXAL_TEST_MAIN(TestShare)
#include "tst_share.moc"
