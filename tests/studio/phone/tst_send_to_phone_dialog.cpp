// The send-to-phone dialog and its opening: the summary, the size rule of the dialog and its QR
// code, the QR code read back by a standard decoder, adding files without listing one twice,
// selection changes offered to a phone, and the opening's refusals and failures.
#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "room_relay.h"
#include "scripted_phone.h"
#include "studio/app/studio_controller.h"
#include "studio/downloads/download_saver.h"
#include "studio/phone/pc_link.h"
#include "studio/phone/phone_file_tile.h"
#include "studio/phone/qr_code_view.h"
#include "studio/phone/received_list.h"
#include "studio/phone/send_to_phone.h"
#include "studio/phone/send_to_phone_dialog.h"
#include "studio/phone/thumbnail_worker.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_images.h"
#include "ui/modal_route.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace {

// The identifier is the first 16 hex digits of the SHA-1 of the bytes. Two records with equal
// bytes share an identifier, which the addFiles rows rely on.
SharedFile record(const QString &name, const QByteArray &bytes, bool selected = true,
                  const QString &mime = QStringLiteral("image/png")) {
  return {name, mime, bytes,
          QString::fromLatin1(
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16)),
          selected};
}

// The token is captured by value, so every call returns the same nullopt, empty or set token.
StudioController::TokenSource tokenOf(std::optional<QString> token) {
  return [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
}

// The page's images are gathered for a short window here.
StudioController::Timings quickCollection() {
  // Only collectWindow changes; every other timing keeps its default.
  StudioController::Timings timings;
  timings.collectWindow = std::chrono::milliseconds(50);
  return timings;
}

SendToPhoneDialog *findDialog(QWidget *window) { return window->findChild<SendToPhoneDialog *>(); }

// The names come in list order, each marked + when selected and - otherwise, so one comparison
// checks order and selection together.
QStringList names(const QList<SharedFile> &files) {
  QStringList out;
  for (const SharedFile &f : files) out << f.name + (f.selected ? "+" : "-");
  return out;
}

// What zbar reads from a PNG: one "QR-Code:<text>" line per code found.
QStringList decodeQr(const QString &png) {
  QProcess zbar;
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png});
  // A zbarimg that fails to start or runs past 60 s yields one line that can never equal an
  // expected "QR-Code:" line.
  if (!zbar.waitForFinished(60000)) return {QStringLiteral("zbarimg did not finish")};
  return QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// With $VEXAL_RENDER_DIR set, the window is saved there for a person to look at.
void render(QWidget *window, const QString &name) {
  // Without the variable nothing is saved, so a missing render directory never fails a test.
  const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
  if (!dir.isEmpty()) QVERIFY(window->grab().save(dir + "/" + name + ".png"));
}

}  // namespace

class SendToPhoneDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<RoomRelay> _relay;

 private slots:
  void initTestCase() {
    // The phone link of every dialog here joins rooms of an in-test relay.
    _relay = std::make_unique<RoomRelay>();
    // The relay lives for the whole test case and is released in cleanupTestCase.
    _relay->start();
    qputenv("VEXAL_RELAY", _relay->base().toUtf8());
  }

  void init() {
    // Each test starts with known folders registered. preparingOnceAndClearedOnFailure resets them
    // again to make the receive folder unfindable.
    Platform::reset();
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
  }

  void summaryText_data() {
    QTest::addColumn<QList<SharedFile>>("files");
    QTest::addColumn<QString>("summary");
    QTest::newRow("no files") << QList<SharedFile>{} << "Nothing selected to send";
    QTest::newRow("none selected")
        << QList<SharedFile>{record("a.png", "aa", false)} << "Nothing selected to send";
    QTest::newRow("one of 512 B") << QList<SharedFile>{record("a.png", QByteArray(512, 'a'))}
                                  << "1 file selected · 512 B";
    QTest::newRow("unselected bytes not counted")
        << QList<SharedFile>{record("a.png", QByteArray(512, 'a')),
                             record("b.png", QByteArray(4000, 'b'), false)}
        << "1 file selected · 512 B";
    // 2000000 + 1200000 + 1204019 = 4404019 bytes, which is 4.2 × 1048576 rounded, so MB here
    // means 1024 × 1024 bytes. Only selected files are counted.
    QTest::newRow("plural") << QList<SharedFile>{record("a.png", QByteArray(2000000, 'a')),
                                                 record("b.png", QByteArray(1200000, 'b')),
                                                 record("c.bin", QByteArray(1204019, 'c'))}
                            << "3 files selected · 4.2 MB";
  }
  void summaryText() {
    QFETCH(QList<SharedFile>, files);
    QFETCH(QString, summary);
    QCOMPARE(SendToPhoneDialog::summaryText(files), summary);
  }

  // The dialog's size follows the window and the QR code's side the dialog; the code a phone's
  // camera sees decodes to exactly this session's phone page.
  void sizeRuleAndRealQrCode_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<int>("qrSide");
    // The rows pin the dialog size and the QR side for two window sizes.
    QTest::newRow("900 high") << QSize(1440, 900) << QSize(1040, 680) << 260;
    QTest::newRow("560 high") << QSize(900, 560) << QSize(876, 536) << 140;
  }
  void sizeRuleAndRealQrCode() {
    QFETCH(QSize, window);
    QFETCH(QSize, dialog);
    QFETCH(int, qrSide);
    QWidget screen;
    screen.resize(window);
    screen.show();
    StudioController controller(std::nullopt, tokenOf(QStringLiteral("token-1")), nullptr,
                                quickCollection());
    openSendToPhone(&screen, controller.phoneFeed());
    QTRY_VERIFY(findDialog(&screen));
    SendToPhoneDialog *shown = findDialog(&screen);
    QTRY_COMPARE(shown->size(), dialog);
    QCOMPARE(shown->qrCode()->side(), qrSide);
    // The QR view is 16 px larger than its module side on each axis, for example 276 for a 260
    // side.
    QCOMPARE(shown->qrCode()->size(), QSize(qrSide + 16, qrSide + 16));
    QCOMPARE(shown->summary(), QStringLiteral("Nothing selected to send"));
    QVERIFY(shown->tiles().isEmpty());
    render(&screen, QStringLiteral("send-to-phone-empty-%1").arg(window.height()));

    QTemporaryDir dir;
    const QString png = dir.filePath("dialog.png");
    QVERIFY(screen.grab().save(png));
    // The whole window is grabbed as a camera would see it, and exactly one code must decode to
    // this session's phone URL.
    QCOMPARE(decodeQr(png), QStringList{"QR-Code:" + shown->link()->phoneUrl()});
    QVERIFY(shown->link()->phoneUrl().startsWith(_relay->base() + "/r/"));
    // The smallest version that holds the address in byte mode at level M.
    const qsizetype length = shown->link()->phoneUrl().toUtf8().size();
    // The capacities are the byte-mode level M limits of versions 1 to 6. A 50-byte address passes
    // 14, 26 and 42 and stops at 62, giving version 4 and 17 + 4 × 4 = 33 modules. An address over
    // 106 bytes leaves version at 7.
    int version = 1;
    for (int capacity : {14, 26, 42, 62, 84, 106}) {
      if (length <= capacity) break;
      ++version;
    }
    QCOMPARE(shown->qrCode()->modules().width(), 17 + 4 * version);
    shown->closeDialog();
    QTRY_VERIFY(!findDialog(&screen));
  }

  void addFiles_data() {
    QTest::addColumn<QList<SharedFile>>("initial");
    QTest::addColumn<QStringList>("unselect");
    QTest::addColumn<QList<SharedFile>>("added");
    QTest::addColumn<QStringList>("listed");
    const SharedFile a = record("a.png", "picture a");
    const SharedFile b = record("b.png", "picture b");
    // A copy under another name has the same identifier, so it is not listed again.
    QTest::newRow("same content under another name")
        << QList<SharedFile>{a} << QStringList{} << QList<SharedFile>{record("copy.png", a.bytes)}
        << QStringList{"a.png+"};
    // The already-listed a.png keeps its unselected state, and only b.png is added.
    QTest::newRow("unselected image stays unselected, the new one comes selected")
        << QList<SharedFile>{a} << QStringList{"a.png"} << QList<SharedFile>{a, b}
        << QStringList{"a.png-", "b.png+"};
    // Among new files sharing an identifier, the first one wins, and later order is preserved.
    QTest::newRow("first of several new with one identifier")
        << QList<SharedFile>{} << QStringList{}
        << QList<SharedFile>{b, record("b-again.png", b.bytes), a}
        << QStringList{"b.png+", "a.png+"};
  }
  void addFiles() {
    QFETCH(QList<SharedFile>, initial);
    QFETCH(QStringList, unselect);
    QFETCH(QList<SharedFile>, added);
    QFETCH(QStringList, listed);
    SendToPhoneDialog dialog(nullptr, "t", initial, QDir::temp().filePath("unused"));
    // A tile's accessible name is its file name, and clicking it toggles the selection.
    for (PhoneFileTile *tile : dialog.tiles())
      if (unselect.contains(tile->accessibleName())) tile->click();
    dialog.addFiles(added);
    QCOMPARE(names(dialog.files()), listed);
    QCOMPARE(dialog.tiles().size(), listed.size());
    for (int i = 0; i < listed.size(); ++i)
      QCOMPARE(dialog.tiles().at(i)->isChecked(), listed.at(i).endsWith('+'));
  }

  // Without files a notice says where pictures come from; a dialog opened with files never
  // builds it.
  void theNoticeShowsOnlyWithoutFiles() {
    SendToPhoneDialog empty(nullptr, "t", {}, QDir::temp().filePath("unused"));
    empty.show();
    // The empty notice is found by its object name, SendToPhoneEmpty.
    auto *notice = empty.findChild<QLabel *>("SendToPhoneEmpty");
    QVERIFY(notice);
    QTRY_VERIFY(notice->isVisible());
    QVERIFY(notice->text().contains("No images on this screen yet."));
    empty.addFiles({record("a.png", "picture a")});
    QTRY_VERIFY(!notice->isVisible());
    QVERIFY(empty.findChild<QWidget *>("SendToPhoneTiles")->isVisible());

    SendToPhoneDialog withFiles(nullptr, "t", {record("b.png", "picture b")},
                                QDir::temp().filePath("unused"));
    withFiles.show();
    QTRY_VERIFY(withFiles.findChild<QWidget *>("SendToPhoneTiles")->isVisible());
    // A dialog that starts with files never creates the notice label.
    QVERIFY(!withFiles.findChild<QLabel *>("SendToPhoneEmpty"));
  }

  // Files dragged from a file manager are taken as the picker's are; folders and remote
  // addresses are not files to send, and a drag of only those is refused.
  void droppedFilesAreAdded() {
    QTemporaryDir dir;
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
      QFile f(dir.filePath(name));
      return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(write("a.png", testsupport::pngBytes(32, Qt::green)));
    QVERIFY(write("notes.txt", "a note"));
    QVERIFY(QDir(dir.path()).mkdir("album"));
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(dir.filePath("a.png")),
                     QUrl::fromLocalFile(dir.filePath("album")),
                     QUrl("https://example.com/x.png"),
                     QUrl::fromLocalFile(dir.filePath("notes.txt"))});
    // Only local files that exist as files are kept, in drag order. The folder and the https
    // address are dropped, while a text file is accepted like an image.
    QCOMPARE(SendToPhoneDialog::droppedFiles(&dragged),
             QStringList({dir.filePath("a.png"), dir.filePath("notes.txt")}));
    QMimeData remoteOnly;
    remoteOnly.setUrls({QUrl("https://example.com/x.png"), QUrl::fromLocalFile(dir.filePath("album"))});

    SendToPhoneDialog dialog(nullptr, "t", {}, QDir::temp().filePath("unused"));
    // A drag of only a remote address and a folder offers nothing to add, so the enter event must
    // stay unaccepted.
    QDragEnterEvent refused(QPoint(20, 20), Qt::CopyAction, &remoteOnly, Qt::LeftButton,
                            Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &refused);
    QVERIFY(!refused.isAccepted());
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &drop);
    QVERIFY(drop.isAccepted());
    // Dropped files are listed selected, and their bytes are read from disk.
    QTRY_COMPARE(names(dialog.files()), QStringList({"a.png+", "notes.txt+"}));
    QCOMPARE(dialog.files().first().bytes, testsupport::pngBytes(32, Qt::green));
  }

  // A received file's name drags that file out; a press that stays put drags nothing.
  void aReceivedFileDragsOut() {
    ReceivedList list;
    list.resize(300, 110);
    list.addItems({"newest.jpg", "older.png"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy drags(&list, &ReceivedList::dragStarted);
    // The drag starts from the second row, "older.png", which the signal must name.
    const QPoint from = list.visualItemRect(list.item(1)).center();
    // Each gesture presses, sends one move with the left button held and releases, so a move that
    // is too small ends as a plain click.
    const auto pressAndMove = [&](const QPoint &by) {
      QTest::mousePress(list.viewport(), Qt::LeftButton, {}, from);
      const QPoint to = from + by;
      QMouseEvent move(QEvent::MouseMove, to, list.viewport()->mapToGlobal(to), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(list.viewport(), &move);
      QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, to);
    };
    // A 1 px move must not start a drag, while a 30 px move must.
    pressAndMove(QPoint(1, 0));
    QCOMPARE(drags.size(), 0);
    pressAndMove(QPoint(30, 4));
    QCOMPARE(drags.size(), 1);
    QCOMPARE(drags.first().first().toString(), QStringLiteral("older.png"));
  }

  // A file going to the phone fills its tile's bar and ends with the "Sent" mark; a file coming
  // from the phone counts its bytes in the received list until it is saved, and its line goes
  // when it is dropped.
  void transfersShowTheirProgress() {
    // 1 MiB + 1000 bytes goes out as four full quarter-MiB parts and a 1000-byte fifth, giving the
    // five progress steps checked below.
    const QByteArray big(1024 * 1024 + 1000, 'v');
    SendToPhoneDialog dialog(nullptr, "t", {record("big.bin", big, true, "application/octet-stream")},
                             QDir::temp().filePath("received-progress"));
    // The receive folder is cleared before and after the test, so nothing left from an earlier run
    // is counted.
    QDir(dialog.receiveFolder()).removeRecursively();
    dialog.resize(1100, 760);
    dialog.show();
    ScriptedPhone phone;
    QTRY_COMPARE(dialog.statusText(), QStringLiteral("Scan the QR code with your phone"));
    phone.join(_relay->base(), dialog.link()->roomId());
    QTRY_COMPARE(phone.offers.size(), 1);
    PhoneFileTile *tile = dialog.tiles().first();
    QVERIFY(!tile->progress() && !tile->isSent());

    QList<qreal> seen;
    // Progress is recorded only while the tile shows a value, so the cleared state after sending
    // adds no entry.
    connect(dialog.link(), &PcLink::sendProgress, this, [&seen, tile] {
      if (tile->progress()) seen << *tile->progress();
    });
    phone.sendJson({{"type", "get"}, {"id", tile->fileId()}});
    QTRY_VERIFY(phone.files.contains(tile->fileId()));
    QTRY_VERIFY(tile->isSent());
    QCOMPARE(phone.files.value(tile->fileId()), big);
    QVERIFY(!tile->progress());
    // Five parts of a quarter MiB: the bar grew with each and reached its end.
    QCOMPARE(seen.size(), 5);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QVERIFY(seen.first() < 0.3);
    QCOMPARE(seen.last(), 1.0);
    render(&dialog, "send-to-phone-sent");

    phone.sendJson({{"type", "put-start"}, {"id", "p1"}, {"name", "from phone.jpg"}});
    // 300 × 1024 bytes shows as "300 KB", and 200 × 1024 more makes "500 KB", so KB here is 1024
    // bytes.
    phone.sendBytes(QByteArray(300 * 1024, 'j'));
    QTRY_COMPARE(dialog.arriving(), QStringList({"from phone.jpg · 300 KB so far"}));
    phone.sendBytes(QByteArray(200 * 1024, 'j'));
    QTRY_COMPARE(dialog.arriving(), QStringList({"from phone.jpg · 500 KB so far"}));
    // Until put-end arrives, the file is listed as arriving and not yet as received.
    QVERIFY(dialog.received().isEmpty());
    render(&dialog, "send-to-phone-arriving");
    phone.sendJson({{"type", "put-end"}, {"id", "p1"}});
    QTRY_COMPARE(dialog.received(), QStringList({"from phone.jpg"}));
    QVERIFY(dialog.arriving().isEmpty());

    // A second file cut short by the next one: its line goes without a file.
    phone.sendJson({{"type", "put-start"}, {"id", "p2"}, {"name", "cut.jpg"}});
    phone.sendBytes(QByteArray(1000, 'c'));
    // Below 1 KB the count is shown in bytes.
    QTRY_COMPARE(dialog.arriving(), QStringList({"cut.jpg · 1000 B so far"}));
    // A new put-start before p2's put-end drops p2. Its line goes, and received stays unchanged.
    phone.sendJson({{"type", "put-start"}, {"id", "p3"}, {"name", "next.jpg"}});
    QTRY_VERIFY(dialog.arriving().isEmpty());
    QCOMPARE(dialog.received(), QStringList({"from phone.jpg"}));
    phone.leave();
    dialog.closeDialog();
    QDir(dialog.receiveFolder()).removeRecursively();
  }

  // A connected phone always has the current selection: a tap, Clear and Refresh each send one.
  void selectionChangesAreOffered() {
    StudioController controller(std::nullopt, tokenOf(QStringLiteral("token-1")), nullptr,
                                quickCollection());
    const QByteArray first = testsupport::pngBytes(64, Qt::red);
    SendToPhoneDialog dialog(controller.phoneFeed(), "token-1", {record("first.png", first)},
                             QDir::temp().filePath("unused"));
    ScriptedPhone phone;
    QTRY_COMPARE(dialog.statusText(), QStringLiteral("Scan the QR code with your phone"));
    phone.join(_relay->base(), dialog.link()->roomId());
    QTRY_COMPARE(phone.offers.size(), 1);
    QTRY_COMPARE(dialog.statusText(), QStringLiteral("Phone connected"));

    // Unselecting the only file sends a fresh offer with an empty files array.
    dialog.tiles().first()->click();
    QTRY_COMPARE(phone.offers.size(), 2);
    QCOMPARE(phone.offers.last().value("files").toArray().size(), 0);
    QCOMPARE(dialog.summary(), QStringLiteral("Nothing selected to send"));

    // A picture saved meanwhile is found by Refresh and offered with the earlier selection kept.
    const QByteArray saved = testsupport::pngBytes(64, Qt::blue);
    // The saved picture is found by the next refresh. The earlier file stays unselected, so only
    // saved.png is offered.
    QVERIFY(testsupport::awaitTask(
        controller.downloads()->save(saved, "saved.png", "image/png", QUrl())));
    QVERIFY(testsupport::awaitTask(dialog.refresh()));
    QTRY_COMPARE(phone.offers.size(), 3);
    const QJsonArray offered = phone.offers.last().value("files").toArray();
    QCOMPARE(offered.size(), 1);
    QCOMPARE(offered.at(0).toObject().value("name").toString(), QStringLiteral("saved.png"));
    QCOMPARE(dialog.files().size(), 2);
    QVERIFY(!dialog.files().first().selected);
    // Nothing new: no file and no offer.
    QVERIFY(testsupport::awaitTask(dialog.refresh()));
    // A second refresh with nothing new keeps two files and sends no offer, and refreshing() is
    // false again once the refresh has finished.
    QCOMPARE(dialog.files().size(), 2);
    QVERIFY(!dialog.refreshing());
    phone.leave();

    // Closing the dialog ends the session: its connection to the relay goes.
    QTRY_COMPARE(_relay->openSockets(), 1);
    // The phone has left, so the one socket counted above is the dialog's own link.
    dialog.closeDialog();
    QTRY_COMPARE(_relay->openSockets(), 0);
  }

  void noDialogWithoutToken_data() {
    QTest::addColumn<std::optional<QString>>("token");
    QTest::newRow("none") << std::optional<QString>{};
    // An empty token is treated like no token.
    QTest::newRow("empty") << std::optional<QString>{QString()};
  }
  void noDialogWithoutToken() {
    QFETCH(std::optional<QString>, token);
    QWidget screen;
    screen.show();
    StudioController controller(std::nullopt, tokenOf(token), nullptr, quickCollection());
    int changes = 0;
    // With no usable token, the controller never enters the preparing or collecting state, so
    // neither signal fires.
    connect(&controller, &StudioController::preparingSendToPhoneChanged, this, [&] { ++changes; });
    connect(&controller, &StudioController::collectingImagesChanged, this, [&] { ++changes; });
    QVERIFY(testsupport::awaitTask(openSendToPhone(&screen, controller.phoneFeed())));
    QCOMPARE(changes, 0);
    QVERIFY(!findDialog(&screen));
  }

  // Outside the studio: the dialog opens with the given files selected, or not at all without a
  // token.
  void openedWithGivenFiles_data() {
    QTest::addColumn<std::optional<QString>>("token");
    QTest::newRow("token") << std::optional<QString>{QStringLiteral("t")};
    QTest::newRow("no token") << std::optional<QString>{};
  }
  void openedWithGivenFiles() {
    QFETCH(std::optional<QString>, token);
    QTemporaryDir dir;
    const QString picture = dir.filePath("kept.png");
    {
      QFile f(picture);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(testsupport::pngBytes());
    }
    QWidget screen;
    screen.resize(1100, 760);
    screen.show();
    // Done when the dialog has closed, or at once when it does not open.
    QCoro::Task<> opening = openSendToPhoneWith(&screen, {picture}, tokenOf(token));
    // Without a token the task completes at once. With one it completes only after the dialog has
    // closed.
    if (!token) {
      QVERIFY(testsupport::awaitTask(std::move(opening)));
      QVERIFY(!findDialog(&screen));
      return;
    }
    QTRY_VERIFY(findDialog(&screen));
    SendToPhoneDialog *shown = findDialog(&screen);
    QCOMPARE(names(shown->files()), QStringList{"kept.png+"});
    shown->closeDialog();
    QVERIFY(testsupport::awaitTask(std::move(opening)));
  }

  // A second press while the first is preparing does nothing; a failure while preparing clears
  // the wait state and opens nothing.
  void preparingOnceAndClearedOnFailure() {
    QWidget screen;
    screen.show();
    StudioController controller(std::nullopt, tokenOf(QStringLiteral("t")), nullptr,
                                quickCollection());
    Platform::reset();  // no known folders: the receive folder cannot be found
    bool failed = false;
    bool finished = false;
    // The outcome is recorded through then(), so the test can check preparing while this first
    // open is still in progress.
    openSendToPhone(&screen, controller.phoneFeed())
        .then([&] { finished = true; }, [&](const std::exception &) { failed = true; });
    QTRY_VERIFY(controller.preparingSendToPhone());
    // A second open during preparation returns at once and leaves the first one preparing.
    QVERIFY(testsupport::awaitTask(openSendToPhone(&screen, controller.phoneFeed())));
    QVERIFY(controller.preparingSendToPhone());
    QTRY_VERIFY(failed || finished);
    // The missing receive folder makes the first open fail, and the failure must clear preparing
    // and show no dialog.
    QVERIFY(failed);
    QVERIFY(!controller.preparingSendToPhone());
    QVERIFY(!findDialog(&screen));
  }

  void receiveFolder() {
    const QString folder = testsupport::awaitOrFail(phoneReceiveFolder());
    QCOMPARE(folder, QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                         .filePath("VEXAL Studio"));
    // The folder is only computed, never created.
    QVERIFY(!QFileInfo::exists(folder));
  }

  void thumbnails_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    auto png = [](int w, int h) {
      QImage image(w, h, QImage::Format_RGB32);
      image.fill(Qt::green);
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      return bytes;
    };
    // The rows expect a square of the shorter side capped at 420: 2400x1200 gives 420, and 100x300
    // gives 100.
    QTest::newRow("large wide picture") << png(2400, 1200) << QSize(420, 420);
    QTest::newRow("small tall picture") << png(100, 300) << QSize(100, 100);
    // Bytes that do not decode give a null image, shown as an empty size.
    QTest::newRow("not a picture") << QByteArray("plain text") << QSize();
  }
  void thumbnails() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    const QImage image = ThumbnailWorker::decodeSquare(bytes);
    QCOMPARE(image.isNull() ? QSize() : image.size(), size);
  }

  // Pictures show themselves once decoded on the worker; other files show their face; the tooltip
  // names the file and its size.
  void tilesShowPicturesAndFaces() {
    QWidget screen;
    screen.resize(1440, 900);
    screen.show();
    QList<SharedFile> files;
    // Six 900 px pictures in varied hues, with the even-numbered ones selected.
    for (int i = 0; i < 6; ++i)
      files << record(QStringLiteral("look-%1.png").arg(i),
                      testsupport::pngBytes(900, QColor::fromHsv(i * 50, 160, 220)), i % 2 == 0);
    files << record("sizes and measurements for the spring catalogue.csv", "s,m,l", true,
                    "text/csv")
          << record("README", "read me", false, "application/octet-stream");
    // The dialog opens as it does in the studio, behind a dark barrier that a click cannot
    // dismiss, with the dialog's window margin.
    ModalRoute::Options options;
    options.barrierColor = QColor(0, 0, 0, 222);
    options.barrierDismissible = false;
    options.margin = SendToPhoneDialog::kWindowMargin;
    auto *dialog = new SendToPhoneDialog(nullptr, "t", files, QDir::temp().filePath("unused"));
    ModalRoute::open(&screen, dialog, options);
    const QList<PhoneFileTile *> tiles = dialog->tiles();
    // Thumbnails are decoded off the GUI thread, so the test waits until the six picture tiles
    // each have one.
    QTRY_VERIFY(std::all_of(tiles.begin(), tiles.begin() + 6,
                            [](PhoneFileTile *t) { return !t->thumbnail().isNull(); }));
    QCOMPARE(dialog->tiles().first()->thumbnail().size(), QSize(420, 420));
    QVERIFY(dialog->tiles().at(6)->thumbnail().isNull());
    // The CSV has no thumbnail, and its tooltip gives the size of "s,m,l", 5 bytes.
    QCOMPARE(dialog->tiles().at(6)->toolTipText(),
             QStringLiteral("sizes and measurements for the spring catalogue.csv · 5 B"));
    QCOMPARE(dialog->summary(), SendToPhoneDialog::summaryText(dialog->files()));
    render(&screen, "send-to-phone-tiles");
    dialog->closeDialog();
  }

  void faceLabel_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    // The label is the last extension in upper case, or FILE when the name has none.
    QTest::newRow("extension") << "notes.pdf"
                               << "PDF";
    QTest::newRow("last extension") << "archive.tar.gz"
                                    << "GZ";
    QTest::newRow("none") << "README"
                          << "FILE";
  }
  void faceLabel() {
    QFETCH(QString, name);
    QFETCH(QString, label);
    QCOMPARE(PhoneFileTile::faceLabel(name), label);
  }

  // Dropping the relay here closes its sockets before the application shuts down.
  void cleanupTestCase() { _relay.reset(); }
};

VEXAL_TEST_MAIN(SendToPhoneDialogTest)
#include "tst_send_to_phone_dialog.moc"
