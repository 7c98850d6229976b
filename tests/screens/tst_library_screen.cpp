// The library against real folders: which entries it lists and in what order, the chip's count,
// selection, deletion with the dialog's answers, sharing, the preview and undecodable pictures.

#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "platform/share.h"
#include "screens/library/library_folder.h"
#include "screens/library/library_grid.h"
#include "screens/library/library_preview.h"
#include "screens/library/library_screen.h"
#include "screens/library/preview_pager.h"
#include "screens/library/thumbnail_loader.h"
#include "screens/widgets/confirm_dialog.h"
#include "services/picture_history.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_images.h"
#include "ui/modal_route.h"
#include "ui/screen_stack.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// Share implementation registered for the whole run: it appends each request and reports success
// at once, so tests can read back the subject and files a screen asked to share.
class RecordingShare : public Share {
 public:
  // Cleared in init() before every test function, so its size counts only the requests made by the
  // current test.
  QList<ShareRequest> requests;
  QCoro::Task<ShareResult> share(ShareRequest request) override {
    requests.append(request);
    co_return ShareResult::success;
  }
};

// Built from the known folders registered in initTestCase, so it must not be called before that;
// init() deletes it so each test starts from nothing.
QString libraryDir() { return Platform::knownFolders().documents() + QStringLiteral("/Vexal"); }

// Fills the library folder (or `folder`). Entries, newest first: "name/" a folder, "name->target" a
// link, "*.txt" text, "*bad*" bytes that are no picture, else a real picture of its own colour.
void makeFolder(const QStringList &entries, const QString &folder = libraryDir()) {
  // mkpath also creates missing parents, so a folder under a fresh temporary directory works.
  QDir().mkpath(folder);
  // One reference time for all entries, so their ages differ by exactly one minute per position.
  const QDateTime now = QDateTime::currentDateTime();
  for (int i = 0; i < entries.size(); ++i) {
    const QString entry = entries[i];
    // For a link only the part before "->" names the entry; for any other entry section() returns
    // the whole string, e.g. "link.png->real.png" gives folder/link.png.
    const QString path = folder + u'/' + entry.section(QStringLiteral("->"), 0, 0);
    // Folders get no timestamp, but they still use up an index i, so the files after them keep
    // their minute offsets.
    if (entry.endsWith(u'/')) {
      QDir().mkpath(path);
      continue;
    }
    if (entry.contains(QStringLiteral("->"))) {
      // QVERIFY inside this void helper returns from makeFolder only; the failure is recorded, but
      // the calling test goes on.
      QVERIFY(QFile::link(folder + u'/' + entry.section(QStringLiteral("->"), 1), path));
      continue;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Any name containing "bad", e.g. "bad.png", gets the same non-picture bytes as a text file.
    // Pictures get hue (i * 47) % 360, e.g. entry 0 gets hue 0 and entry 8 gets 376 % 360 = 16.
    if (entry.endsWith(QStringLiteral(".txt")) || entry.contains(QStringLiteral("bad")))
      file.write("not a picture");
    else
      file.write(testsupport::pngBytes(64, QColor::fromHsv((i * 47) % 360, 200, 200)));
    // Written out first: a later flush would stamp the file with the current time again.
    QVERIFY(file.flush());
    // Entry i is i minutes older than now, so the first entry is the newest; a, b, c get now, now
    // - 60 s and now - 120 s.
    QVERIFY(file.setFileTime(now.addSecs(-60 * i), QFileDevice::FileModificationTime));
  }
}

// Reduces full paths to bare file names, so expectations do not depend on where the library folder
// lives.
QStringList names(const QStringList &paths) {
  QStringList out;
  for (const QString &p : paths) out << QFileInfo(p).fileName();
  return out;
}

QString visibleBody(LibraryScreen *screen) {
  return screen->findChild<QStackedWidget *>("libraryBody")->currentWidget()->objectName();
}

// Centre of tile index in the grid viewport's coordinates, the point tap and longPress click at.
QPoint tileCentre(LibraryScreen *screen, int index) {
  return screen->findChild<LibraryGrid *>()->tileRect(index).center();
}

void tap(LibraryScreen *screen, int index) {
  QWidget *viewport = screen->findChild<LibraryGrid *>()->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, tileCentre(screen, index));
}

// The button stays down while QTRY_COMPARE spins the event loop until the selection reaches
// selectedAfter, then is released at the same point so no movement is reported.
void longPress(LibraryScreen *screen, int index, int selectedAfter) {
  QWidget *viewport = screen->findChild<LibraryGrid *>()->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, tileCentre(screen, index));
  QTRY_COMPARE(screen->selected().size(), selectedAfter);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, tileCentre(screen, index));
}

// Answers the open confirmation dialog: "Delete", "Cancel", or "" to tap beside it.
void answerDialog(QWidget *window, const QString &expectedTitle, const QString &answer) {
  // Polled, as the dialog may appear only after the event loop turns; the assignment inside keeps
  // the dialog that was found.
  ConfirmDialog *dialog = nullptr;
  QTRY_VERIFY((dialog = window->findChild<ConfirmDialog *>()) != nullptr);
  QCOMPARE(dialog->findChild<QLabel *>("confirmTitle")->text(), expectedTitle);
  // Any answer other than "Delete" or "Cancel" dismisses the topmost modal route, which is the tap
  // beside the dialog.
  if (answer == QLatin1String("Delete"))
    QTest::mouseClick(dialog->findChild<QPushButton *>("confirmYes"), Qt::LeftButton);
  else if (answer == QLatin1String("Cancel"))
    QTest::mouseClick(dialog->findChild<QPushButton *>("confirmCancel"), Qt::LeftButton);
  else
    ModalRoute::topmost(window)->dismiss();
  // Waits until the dialog is gone, so the caller's next check sees the settled state.
  QTRY_VERIFY(!window->findChild<ConfirmDialog *>());
}

}  // namespace

// open() builds a fresh stack for each test, cleanup() destroys it, and init() empties the library
// folder and the recorded share requests before each one.
class LibraryScreenTest : public QObject {
  Q_OBJECT

  RecordingShare *_share = nullptr;
  // Owns the test window; _screen is only a raw pointer into it and is cleared together with it.
  std::unique_ptr<ScreenStack> _stack;
  LibraryScreen *_screen = nullptr;

  // Pushes a plain Screen under the library so leaving the library has somewhere to return to,
  // then waits until the window is exposed and loading has finished.
  void open() {
    _stack = std::make_unique<ScreenStack>();
    _stack->resize(900, 700);
    _stack->push(new Screen, ScreenTransition::none());
    _screen = new LibraryScreen;
    _stack->push(_screen, ScreenTransition::none());
    _stack->show();
    QVERIFY(QTest::qWaitForWindowExposed(_stack.get()));
    // files(), error() and the body page are only read by the tests after loading ends.
    QTRY_VERIFY(!_screen->isLoading());
  }

 private slots:
  // Runs once, before any screen is built: registers the real Qt known folders and the recording
  // share with Platform.
  void initTestCase() {
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
    auto share = std::make_unique<RecordingShare>();
    // Raw pointer taken before the unique_ptr is moved into Platform.
    _share = share.get();
    Platform::registerShare(std::move(share));
  }

  // Removes the library both as a directory and as a plain file, because
  // unreadableFolderShowsTheError leaves a file in its place.
  void init() {
    QDir(libraryDir()).removeRecursively();
    QFile::remove(libraryDir());
    _share->requests.clear();
  }

  // Destroying the stack closes the window; _screen is nulled so no later test reads it.
  void cleanup() {
    _stack.reset();
    _screen = nullptr;
  }

  // Each row: entries for makeFolder, file names expected in order, the end of the path chip's
  // accessible name, and the object name of the visible body page.
  void listing_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("body");
    // Empty entries skip makeFolder, so the folder does not exist; listing then checks that the
    // screen created it.
    QTest::newRow("missing folder is created, empty") << QStringList{} << QStringList{} << "0 files"
                                                      << "libraryEmpty";
    QTest::newRow("one picture, singular")
        << QStringList{"a.png"} << QStringList{"a.png"} << "1 file"
        << "libraryGrid";
    // Extensions match in any case (JPG, Jpeg, PNG), the folder "x.png/" is dropped despite its
    // name, and the order follows the timestamps makeFolder gives.
    QTest::newRow("text and folders hidden, capitals shown, newest first")
        << QStringList{"B.JPG", "notes.txt", "x.png/", "c.Jpeg", "d.webp", "e.PNG"}
        << QStringList{"B.JPG", "c.Jpeg", "d.webp", "e.PNG"} << "4 files"
        << "libraryGrid";
    // The link is the newer entry, yet only the real file counts.
    QTest::newRow("a link to a picture is not listed")
        << QStringList{"real.png", "link.png->real.png"} << QStringList{"real.png"} << "1 file"
        << "libraryGrid";
  }

  void listing() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, shown);
    QFETCH(QString, chip);
    QFETCH(QString, body);
    if (!entries.isEmpty()) makeFolder(entries);
    open();
    QVERIFY(QFileInfo(libraryDir()).isDir());
    QCOMPARE(_screen->dir().value_or(QString()), libraryDir());
    QCOMPARE(names(_screen->files()), shown);
    QVERIFY(!_screen->error());
    // Compared by suffix only; the rows check the count and its singular or plural form, "1 file"
    // against "0 files".
    QVERIFY(_screen->findChild<QWidget *>("libraryPathChip")->accessibleName().endsWith(chip));
    QCOMPARE(visibleBody(_screen), body);
  }

  // Names outside ASCII (outside the ANSI code page on Windows) come back as paths that open.
  void listingKeepsNamesBeyondAscii_data() {
    // A relative folder name, joined under a temporary parent in the test.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("shown");
    // Names mix several scripts, and one file name holds a character beyond the Basic Multilingual
    // Plane, which takes a surrogate pair in QString.
    QTest::newRow("pictures, newest first")
        << QStringLiteral("Bilder \u2013 \u00dcr\u00fcn \u5199\u771f")
        << QStringList{QStringLiteral("\u00e7i\u00e7ek.png"), QStringLiteral("\u65e5\u672c.jpg"),
                       QStringLiteral("emoji \U0001F642.webp")}
        << QStringList{QStringLiteral("\u00e7i\u00e7ek.png"), QStringLiteral("\u65e5\u672c.jpg"),
                       QStringLiteral("emoji \U0001F642.webp")};
    // The link points at the first file and, like the text note, must be left out.
    QTest::newRow("a link and a note left out")
        << QStringLiteral("\u5199\u771f \U0001F642")
        << QStringList{QStringLiteral("\u00fcr\u00fcn.png"),
                       QStringLiteral("\u00e7i\u00e7ek.png->\u00fcr\u00fcn.png"),
                       QStringLiteral("not\u00eez.txt")}
        << QStringList{QStringLiteral("\u00fcr\u00fcn.png")};
  }

  // Calls LibraryFolder::list directly and expects full paths built as dir + '/' + name, newest
  // first.
  void listingKeepsNamesBeyondAscii() {
    QFETCH(QString, folder);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, shown);
    const QTemporaryDir parent;
    const QString dir = parent.filePath(folder);
    makeFolder(entries, dir);
    const QStringList listed = LibraryFolder::list(dir);
    QStringList expected;
    for (const QString &name : shown) expected << dir + u'/' + name;
    QCOMPARE(listed, expected);
    // Each returned path must name an existing regular file, so a name that came back in the wrong
    // encoding fails here and is printed.
    for (const QString &path : listed) QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
  }

  // A folder that cannot be listed is reported with the system's reason, never as empty.
  void unlistableFolderThrows_data() {
    QTest::addColumn<bool>("fileInItsPlace");
    QTest::newRow("missing") << false;
    QTest::newRow("a file in its place") << true;
  }

  void unlistableFolderThrows() {
    QFETCH(bool, fileInItsPlace);
    const QTemporaryDir parent;
    const QString dir = parent.filePath(QStringLiteral("\u5199\u771f"));
    if (fileInItsPlace) {
      // Opening for writing creates the file; it is closed when the block ends.
      QFile blocker(dir);
      QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // Returning anything, even an empty list, fails the test with "listed".
    try {
      LibraryFolder::list(dir);
      QFAIL("listed");
    } catch (const std::runtime_error &e) {
      // The message is not compared, only required to be non-empty.
      QVERIFY(qstrlen(e.what()) > 0);
    }
  }

  // Goes through the screen rather than LibraryFolder, checking the error page and text.
  void unreadableFolderShowsTheError() {
    // A file where the folder should be: it can neither be created nor read.
    QDir().mkpath(QFileInfo(libraryDir()).path());
    // Its parent is created first so the blocking file can be written.
    QFile blocker(libraryDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open();
    QCOMPARE(visibleBody(_screen), QStringLiteral("libraryError"));
    QVERIFY(_screen->error());
    // The fixed first line with its newline is 34 characters, so a size above 36 needs at least
    // three characters of reason after it.
    QVERIFY2(_screen->error()->startsWith(QStringLiteral("Could not read your Vexal folder.\n")) &&
                 _screen->error()->size() > 36,
             qPrintable(*_screen->error()));
    // The error label shows exactly the screen's error text.
    QCOMPARE(_screen->findChild<QLabel *>("libraryErrorText")->text(), *_screen->error());
  }

  // Each row: tiles selected before deleting, the dialog answer, the title it must show, and the
  // file names left on disk, sorted.
  void deletingTheSelection_data() {
    QTest::addColumn<int>("select");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("left");
    // Tile 0 is a.png, the newest, and the tap adds tile 1, b.png; so one selected leaves b and c,
    // two leave only c.
    QTest::newRow("one, Delete") << 1 << "Delete"
                                 << "Delete 1 image?" << QStringList{"b.png", "c.png"};
    QTest::newRow("two, Delete") << 2 << "Delete"
                                 << "Delete 2 images?" << QStringList{"c.png"};
    QTest::newRow("two, Cancel") << 2 << "Cancel"
                                 << "Delete 2 images?" << QStringList{"a.png", "b.png", "c.png"};
    QTest::newRow("two, tap beside")
        << 2 << ""
        << "Delete 2 images?" << QStringList{"a.png", "b.png", "c.png"};
  }

  void deletingTheSelection() {
    QFETCH(int, select);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QStringList, left);
    makeFolder({"a.png", "b.png", "c.png"});
    open();
    auto *titleLabel = _screen->findChild<QLabel *>("libraryTitle");
    QCOMPARE(titleLabel->text(), QStringLiteral("Vexal folder"));
    // A long press on tile 0 enters selection mode with a.png selected.
    longPress(_screen, 0, 1);
    QCOMPARE(titleLabel->text(), QStringLiteral("1 selected"));
    // Selection mode hides refresh and shows share.
    QVERIFY(_screen->findChild<QWidget *>("libraryRefresh")->isHidden());
    QVERIFY(!_screen->findChild<QWidget *>("libraryShare")->isHidden());
    // In selection mode a tap selects instead of opening the preview.
    if (select == 2) tap(_screen, 1);
    QCOMPARE(_screen->selected().size(), select);
    // The tap did not push a preview.
    QCOMPARE(_stack->top(), _screen);
    // Waits until a.png's badge has fully faded in before deleting.
    QTRY_COMPARE(_screen->findChild<LibraryGrid *>()->badgeOpacity(_screen->files()[0]), 1.0);

    // The delete button's flow, awaited to its end so a late deletion cannot go unseen.
    QVERIFY(_screen->findChild<QWidget *>("libraryDelete")->isVisible());
    // Queued before the await starts, so the answer runs from the event loop while the delete flow
    // waits; answerDialog polls until the dialog is shown.
    QTimer::singleShot(0, this, [&] { answerDialog(_stack.get(), title, answer); });
    QVERIFY(testsupport::awaitTask(_screen->_deleteSelected()));
    // Checked on disk by name as well as in the screen's reloaded list.
    QCOMPARE(QDir(libraryDir()).entryList(QDir::Files, QDir::Name), left);
    QCOMPARE(names(_screen->files()), left);
    QVERIFY(!_screen->isLoading());
    // Only Delete clears the selection; Cancel and a tap beside keep it.
    QCOMPARE(_screen->selected().isEmpty(), answer == QLatin1String("Delete"));
  }

  // Deleting in the library adds a deletedInLibrary mark to that file's history entry, while the
  // other file keeps only its saved mark.
  void deletedPicturesGoToTheHistory() {
    makeFolder({"a.png", "b.png"});
    QTemporaryDir data;
    HistoryStore store(data.filePath("history.sqlite"), {60000, 1000});
    QVERIFY(*testsupport::awaitTask(store.open()));
    // Created before open(), so the screen built there sees a history, as
    // historyKeyOnlyWithAHistory shows the screen depends on.
    PictureHistory history(store);
    QSignalSpy noted(&history, &PictureHistory::noted);
    for (const char *name : {"a.png", "b.png"})
      history.noteFile(HistoryEvent::Kind::saved, libraryDir() + u'/' + QLatin1String(name));
    // Both notes must have landed before the screen opens.
    QTRY_COMPARE(noted.size(), 2);
    open();
    // Tile 0 is a.png.
    longPress(_screen, 0, 1);
    QTimer::singleShot(0, this, [&] { answerDialog(_stack.get(), "Delete 1 image?", "Delete"); });
    QVERIFY(testsupport::awaitTask(_screen->_deleteSelected()));
    const auto pictures = testsupport::awaitTask(store.pictures(HistoryFilter::all, 0, 10));
    // Checked before it is dereferenced below.
    QVERIFY(pictures);
    QMap<QString, QSet<HistoryEvent::Kind>> marks;
    // Keyed by file name, so the order in which pictures come back does not matter.
    for (const HistoryPicture &p : *pictures) marks.insert(QFileInfo(p.lastPath).fileName(), p.marks);
    using Kind = HistoryEvent::Kind;
    QCOMPARE(marks, (QMap<QString, QSet<Kind>>{{"a.png", {Kind::saved, Kind::deletedInLibrary}},
                                               {"b.png", {Kind::saved}}}));
  }

  void historyKeyOnlyWithAHistory_data() {
    QTest::addColumn<bool>("withHistory");
    QTest::newRow("no history") << false;
    QTest::newRow("history") << true;
  }

  // The history key shows only when a PictureHistory exists while the screen is built; its
  // accessible name is set either way.
  void historyKeyOnlyWithAHistory() {
    QFETCH(bool, withHistory);
    makeFolder({"a.png"});
    QTemporaryDir data;
    HistoryStore store(data.filePath("history.sqlite"));
    std::optional<PictureHistory> history;
    // Declared after store, so it is destroyed before the store it was built on.
    if (withHistory) history.emplace(store);
    open();
    auto *key = _screen->findChild<QWidget *>("libraryHistory");
    QCOMPARE(key->isVisible(), withHistory);
    QCOMPARE(key->accessibleName(), QStringLiteral("History"));
    // Without a history only visibility and the name are checked.
    if (!withHistory) return;
    QSignalSpy requested(_screen, &LibraryScreen::historyRequested);
    QTest::mouseClick(key, Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    // Selecting hides it with the other keys of the folder view.
    longPress(_screen, 0, 1);
    QVERIFY(!key->isVisible());
  }

  // The leading button first leaves selection mode; a second press leaves the screen.
  void leadingButtonClearsTheSelection() {
    makeFolder({"a.png", "b.png"});
    open();
    // Tile 1 is b.png.
    longPress(_screen, 1, 1);
    auto *grid = _screen->findChild<LibraryGrid *>();
    // Let the badge come in fully, so that its fading out can be seen below.
    QTRY_COMPARE(grid->badgeOpacity(_screen->files()[1]), 1.0);
    QTest::mouseClick(_screen->findChild<QWidget *>("libraryLeading"), Qt::LeftButton);
    QVERIFY(_screen->selected().isEmpty());
    QCOMPARE(_stack->top(), _screen);
    QCOMPARE(_screen->findChild<QLabel *>("libraryTitle")->text(), QStringLiteral("Vexal folder"));
    // The badge fades out rather than vanishing.
    QVERIFY(grid->badgeOpacity(_screen->files()[1]) > 0);
    QTRY_COMPARE(grid->badgeOpacity(_screen->files()[1]), 0.0);
    QTest::mouseClick(_screen->findChild<QWidget *>("libraryLeading"), Qt::LeftButton);
    // The library is popped, leaving only the plain Screen from open().
    QTRY_COMPARE(_stack->depth(), 1);
  }

  void sharingTheSelection() {
    makeFolder({"a.png", "b.png", "c.png"});
    open();
    // c.png is selected first and a.png added by the tap, yet the request below lists a before c,
    // the listing order.
    longPress(_screen, 2, 1);
    tap(_screen, 0);
    QTest::mouseClick(_screen->findChild<QWidget *>("libraryShare"), Qt::LeftButton);
    QTRY_COMPARE(_share->requests.size(), 1);
    const ShareRequest request = _share->requests.first();
    // Plural subject for a selection; the preview's single share uses "VEXAL image".
    QCOMPARE(request.subject, QStringLiteral("VEXAL images"));
    QCOMPARE(request.files.size(), 2);
    QCOMPARE(QFileInfo(request.files[0].path).fileName(), QStringLiteral("a.png"));
    QCOMPARE(QFileInfo(request.files[1].path).fileName(), QStringLiteral("c.png"));
    QCOMPARE(request.files[0].mimeType, QStringLiteral("image/png"));
    // Polled, as the selection clears only after the share flow completes.
    QTRY_VERIFY(_screen->selected().isEmpty());
  }

  void previewPagesAndDeletes() {
    makeFolder({"a.png", "b.png", "c.png"});
    open();
    // Tile 1 opens the preview on b.png, shown one-based as "2 / 3".
    tap(_screen, 1);
    LibraryPreview *preview = nullptr;
    QTRY_VERIFY((preview = qobject_cast<LibraryPreview *>(_stack->top())) != nullptr);
    QCOMPARE(preview->positionText(), QStringLiteral("2 / 3"));
    QTest::keyClick(preview->pager(), Qt::Key_Right);
    QCOMPARE(preview->positionText(), QStringLiteral("3 / 3"));
    // Right on the last page stays at "3 / 3"; paging does not wrap.
    QTest::keyClick(preview->pager(), Qt::Key_Right);
    QCOMPARE(preview->positionText(), QStringLiteral("3 / 3"));

    // The preview shares only the file on show, c.png.
    QTest::mouseClick(preview->findChild<QWidget *>("previewShare"), Qt::LeftButton);
    QTRY_COMPARE(_share->requests.size(), 1);
    QCOMPARE(_share->requests[0].subject, QStringLiteral("VEXAL image"));
    QCOMPARE(QFileInfo(_share->requests[0].files.value(0).path).fileName(),
             QStringLiteral("c.png"));

    // Cancel keeps everything; Delete removes the shown file and returns to the reloaded grid.
    QTimer::singleShot(0, this, [&] {
      answerDialog(_stack.get(), QStringLiteral("Delete image?"), QStringLiteral("Cancel"));
    });
    // The Cancel answer is awaited to its end: the preview stays on top and c.png still exists.
    QVERIFY(testsupport::awaitTask(preview->_deleteCurrent()));
    QCOMPARE(_stack->top(), preview);
    QVERIFY(QFile::exists(libraryDir() + QStringLiteral("/c.png")));
    // The real button does not block, so answerDialog is called directly and polls until the
    // dialog shows.
    QTest::mouseClick(preview->findChild<QWidget *>("previewDelete"), Qt::LeftButton);
    answerDialog(_stack.get(), QStringLiteral("Delete image?"), QStringLiteral("Delete"));
    // After deleting, the stack returns to the library, whose list is polled until it reloads.
    QTRY_COMPARE(_stack->top(), _screen);
    QVERIFY(!QFile::exists(libraryDir() + QStringLiteral("/c.png")));
    QTRY_COMPARE(names(_screen->files()), (QStringList{"a.png", "b.png"}));
  }

  void previewZoomsAndPans() {
    makeFolder({"a.png", "b.png"});
    open();
    tap(_screen, 0);
    LibraryPreview *preview = nullptr;
    QTRY_VERIFY((preview = qobject_cast<LibraryPreview *>(_stack->top())) != nullptr);
    PreviewPager *pager = preview->pager();
    // Zoom keys are sent only once page 0 has settled.
    QTRY_VERIFY(pager->pageSettled(0));
    QTest::keyClick(pager, Qt::Key_Plus);
    QTest::keyClick(pager, Qt::Key_Plus);
    // Two presses must take the zoom above 1.5; the exact step is not checked.
    QVERIFY(pager->zoom() > 1.5);
    // Zoomed, the arrows pan the picture instead of paging.
    QTest::keyClick(pager, Qt::Key_Right);
    QCOMPARE(preview->positionText(), QStringLiteral("1 / 2"));
    // Still page 1 of 2, with the picture moved to a negative x.
    QVERIFY(pager->pan().x() < 0);
    // Key 0 resets the zoom to exactly 1.0.
    QTest::keyClick(pager, Qt::Key_0);
    QCOMPARE(pager->zoom(), 1.0);
    // Unzoomed, a leftward drag of more than a fifth of the width pages forward.
    const QPoint from = pager->rect().center();
    QTest::mousePress(pager, Qt::LeftButton, {}, from);
    // A third of the width is more than a fifth at any width.
    QTest::mouseMove(pager, from - QPoint(pager->width() / 3, 0));
    QTest::mouseRelease(pager, Qt::LeftButton, {}, from - QPoint(pager->width() / 3, 0));
    QCOMPARE(preview->positionText(), QStringLiteral("2 / 2"));
  }

  // A press that moves away drags the tile's file, or the selection it is part of; a press that
  // stays put is a tap.
  void aMovedPressDragsFiles_data() {
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<QStringList>("dragged");
    QTest::newRow("one tile") << QStringList{} << 1 << 40 << QStringList{"b.png"};
    // Pressing c.png, tile 2, inside the selection {c, a} drags both, in listing order a then c.
    QTest::newRow("the selection it is in")
        << QStringList{"c.png", "a.png"} << 2 << 40 << QStringList{"a.png", "c.png"};
    // b.png lies outside the selection, so only it is dragged.
    QTest::newRow("a tile outside the selection")
        << QStringList{"a.png", "c.png"} << 1 << 40 << QStringList{"b.png"};
    // 6 pixels counts as staying put, 40 as moving away.
    QTest::newRow("a small wobble") << QStringList{} << 1 << 6 << QStringList{};
  }

  void aMovedPressDragsFiles() {
    QFETCH(QStringList, selected);
    QFETCH(int, pressed);
    QFETCH(int, moved);
    QFETCH(QStringList, dragged);
    makeFolder({"a.png", "b.png", "c.png"});
    // The grid is tested on its own; selection is passed as full paths.
    LibraryGrid grid;
    grid.resize(600, 400);
    const QStringList files = LibraryFolder::list(libraryDir());
    grid.setFiles(files);
    QSet<QString> selection;
    // Maps the row's names back to the listed full paths.
    for (const QString &f : files)
      if (selected.contains(QFileInfo(f).fileName())) selection.insert(f);
    grid.setSelection(selection);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy drags(&grid, &LibraryGrid::dragStarted);
    QSignalSpy taps(&grid, &LibraryGrid::tapped);
    const QPoint from = grid.tileRect(pressed).center();
    const QPoint to = from + QPoint(moved, 0);
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, from);
    // One hand-made move with the left button held jumps straight from the press point to the
    // release point.
    QMouseEvent move(QEvent::MouseMove, to, grid.viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &move);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, to);
    if (dragged.isEmpty()) {
      QCOMPARE(drags.size(), 0);
      QCOMPARE(taps.size(), 1);
    } else {
      QCOMPARE(drags.size(), 1);
      // dragStarted's first argument is the list of paths.
      QCOMPARE(names(drags.first().first().toStringList()), dragged);
      QCOMPARE(taps.size(), 0);
    }
  }

  // Unzoomed, a mostly vertical move drags the shown picture's file out; a sideways one swipes.
  void aVerticalMoveDragsThePicture_data() {
    // Each row: total offset from the press point, and whether a drag of the file must start.
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<bool>("dragged");
    // Down and up are mostly vertical; sideways is mostly horizontal; the wobble is vertical but
    // small.
    QTest::newRow("down") << QPoint(4, 60) << true;
    QTest::newRow("up") << QPoint(-6, -40) << true;
    QTest::newRow("sideways") << QPoint(-120, 10) << false;
    QTest::newRow("a small wobble") << QPoint(2, 10) << false;
  }

  void aVerticalMoveDragsThePicture() {
    QFETCH(QPoint, move);
    QFETCH(bool, dragged);
    makeFolder({"a.png", "b.png", "c.png"});
    const QStringList files = LibraryFolder::list(libraryDir());
    // Opens on index 1, b.png, in a 600 by 400 pager whose centre is the press point (300, 200).
    PreviewPager pager(files, 1);
    pager.resize(600, 400);
    pager.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pager));
    QTRY_VERIFY(pager.pageSettled(1));
    QSignalSpy drags(&pager, &PreviewPager::dragStarted);
    const QPoint from(300, 200);
    QTest::mousePress(&pager, Qt::LeftButton, {}, from);
    // In steps, as a hand moves.
    for (int step = 1; step <= 4; ++step) {
      // Each step goes a quarter of the way, e.g. step 2 of "down" is (300, 200) + (8, 120) / 4 =
      // (302, 230).
      const QPoint at = from + move * step / 4;
      QMouseEvent event(QEvent::MouseMove, at, pager.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(&pager, &event);
    }
    QTest::mouseRelease(&pager, Qt::LeftButton, {}, from + move);
    QCOMPARE(drags.size(), dragged ? 1 : 0);
    if (dragged) {
      // The drag carries the shown file's path and a non-null image.
      QCOMPARE(drags.first().at(0).toString(), files.at(1));
      QCOMPARE(qvariant_cast<QImage>(drags.first().at(1)).isNull(), false);
    }
    // No row pages; the sideways move is 120 of 600 pixels, exactly one fifth.
    QCOMPARE(pager.index(), 1);
  }

  // good.png is entry 0, the newest, so tile 0; bad.png is tile 1.
  void undecodablePictureShowsANeutralTile() {
    makeFolder({"good.png", "bad.png"});
    open();
    auto *grid = _screen->findChild<LibraryGrid *>();
    const QString good = _screen->files()[0];
    const QString bad = _screen->files()[1];
    // Thumbnails load separately, so both states are polled.
    QTRY_COMPARE(grid->thumbnails()->state(good), ThumbnailLoader::State::ready);
    QTRY_COMPARE(grid->thumbnails()->state(bad), ThumbnailLoader::State::failed);
    // Pixels are read at tile centres scaled by the device pixel ratio, so they hit the same spot
    // on high-DPI screens.
    const QImage shot = grid->viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    QCOMPARE(shot.pixel(grid->tileRect(1).center() * dpr), QColor(0xEE, 0xF0, 0xF3).rgb());
    // good.png was entry 0 in makeFolder, so its colour has hue (0 * 47) % 360 = 0.
    QCOMPARE(shot.pixel(grid->tileRect(0).center() * dpr), QColor::fromHsv(0, 200, 200).rgb());
    tap(_screen, 1);
    LibraryPreview *preview = nullptr;
    QTRY_VERIFY((preview = qobject_cast<LibraryPreview *>(_stack->top())) != nullptr);
    // The preview page for bad.png reports failure instead of showing a picture.
    QTRY_VERIFY(preview->pager()->pageFailed(1));
  }
};

// The moc output is included after it because LibraryScreenTest declares Q_OBJECT inside this
// .cpp.
VEXAL_TEST_MAIN(LibraryScreenTest)
#include "tst_library_screen.moc"
