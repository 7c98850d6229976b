// The history screen over a real history file and real picture files: the order and the marks,
// the chips, the form limited to some pictures, reading page by page as the list scrolls, the
// actions and when they apply, the kept copy saved into Downloads, and how it lays out.

#include "platform/folder_opener.h"
#include "platform/platform.h"
#include "platform/qt_known_folders.h"
#include "screens/library/history_list.h"
#include "screens/library/history_screen.h"
#include "screens/library/thumbnail_loader.h"
#include "services/history_store.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "support/test_files.h"
#include "support/test_images.h"
#include "ui/screen_stack.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Kind = HistoryEvent::Kind;

// A folder opener that does nothing but report success, except that it remembers every file it was
// asked to reveal. initTestCase hands it to Platform, and the test keeps only a raw pointer to it.
class RecordingFolderOpener : public FolderOpener {
 public:
  // The paths given to revealFile, in call order. init empties it, so each test sees only its own
  // reveals.
  QStringList revealed;
  QCoro::Task<bool> openFolder(QString) override { co_return true; }
  QCoro::Task<bool> revealFile(QString file) override {
    revealed.append(file);
    co_return true;
  }
};

// Pictures are keyed by the SHA-1 of their test name, not of their bytes. record, select and
// namesOf all hash the same way, so a name maps to the same key the store holds.
QByteArray sha1Of(const QString &name) {
  return QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1);
}

// The names of the pictures among `all` that `entries` holds, in its order.
QStringList namesOf(const QList<HistoryEntry> &entries, const QStringList &all) {
  // Entries whose key matches none of `all` are dropped. The order follows `entries`: rows keyed
  // card then logo give {"card", "logo"}.
  QStringList names;
  for (const HistoryEntry &e : entries)
    for (const QString &name : all)
      if (sha1Of(name) == e.picture.sha1) names << name;
  return names;
}

// The five names fill() records. namesOf can map these back, and no others.
const QStringList kAll{"dawn", "shop", "beach", "logo", "card"};

// The object name of the page shown in the "historyBody" stack. The tests compare it with
// "historyList" or "historyEmpty".
QString bodyPage(HistoryScreen *screen) {
  return screen->findChild<QStackedWidget *>("historyBody")->currentWidget()->objectName();
}

}  // namespace

// Each test gets a fresh history file and a fresh window. Pictures are real PNG files under a
// temporary directory; the beach file is left unwritten so that its file is gone.
class HistoryScreenTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  // Not owned here: Platform holds the opener after registerFolderOpener.
  RecordingFolderOpener *_opener = nullptr;
  // Rebuilt in init on an emptied directory, so no events carry over between tests or data rows.
  std::unique_ptr<HistoryStore> _store;
  std::unique_ptr<ScreenStack> _stack;
  HistoryScreen *_screen = nullptr;

  // Every path a test uses lies inside the temporary directory that init wipes.
  QString file(const QString &name) const { return _dir.filePath(name); }

  // The parent folders are created first because QFile does not create them. The 96-pixel PNG has
  // one colour, so a test can tell, for example, the kept copy from the saved file.
  void writePicture(const QString &path, QColor color) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(testsupport::pngBytes(96, color));
  }

  // The fixed size of 2048 is what describe shows as "2 KB", and the type is what it shows as
  // "PNG".
  void record(const QString &name, Kind kind, qint64 at, const QString &path = {},
              const QString &kept = {}) {
    HistoryEvent e;
    e.sha1 = sha1Of(name);
    e.kind = kind;
    e.at = at;
    e.path = path;
    e.size = 2048;
    e.type = "image/png";
    e.keptPath = kept;
    _store->record(e);
  }

  // Five pictures: dawn made, kept, saved and sent; shop saved by the web app; beach from the
  // phone and deleted since; logo made and only kept; card saved.
  void fill() {
    // Only pictures that are meant to exist get files. in/beach.png is never written, so beach
    // counts as gone.
    writePicture(file("pics/dawn.png"), Qt::red);
    writePicture(file("kept/dawn"), Qt::darkRed);
    writePicture(file("dl/shop.png"), Qt::blue);
    writePicture(file("kept/logo"), Qt::green);
    writePicture(file("pics/card.png"), Qt::yellow);
    // The times set the order, newest first: card 500, logo 400, beach 300, shop 200, dawn 100.
    // Dawn's three events merge into one row with three marks.
    record("dawn", Kind::made, 100, {}, file("kept/dawn"));
    record("dawn", Kind::saved, 110, file("pics/dawn.png"));
    record("dawn", Kind::sentToPhone, 120);
    record("shop", Kind::savedByWebApp, 200, file("dl/shop.png"));
    record("beach", Kind::receivedFromPhone, 300, file("in/beach.png"));
    record("beach", Kind::deletedInLibrary, 310, file("in/beach.png"));
    record("logo", Kind::made, 400, {}, file("kept/logo"));
    record("card", Kind::saved, 500, file("pics/card.png"));
  }

  // With $VEXAL_RENDER_DIR set, the window as it is, saved there for a person to look at.
  void saveRender(const QString &name) {
    // A no-op unless the variable names a folder. A failed save fails the test.
    const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
    if (!dir.isEmpty()) QVERIFY(_stack->grab().save(QDir(dir).filePath(name + ".png")));
  }

  // Waits until the window is on screen and the first read has finished, so callers can inspect
  // entries at once.
  void open(HistoryScreen *screen, QSize size = {900, 700}) {
    _stack = std::make_unique<ScreenStack>();
    _stack->resize(size);
    // A plain screen goes under it, so the history screen is not the bottom of the stack.
    _stack->push(new Screen, ScreenTransition::none());
    _screen = screen;
    _stack->push(_screen, ScreenTransition::none());
    _stack->show();
    QVERIFY(QTest::qWaitForWindowExposed(_stack.get()));
    QTRY_VERIFY(!_screen->isLoading());
  }

  // Makes the picture's row current, found by key. An absent name fails the test.
  void select(const QString &name) {
    const QList<HistoryEntry> &entries = _screen->entries();
    for (int i = 0; i < entries.size(); ++i)
      if (entries[i].picture.sha1 == sha1Of(name)) return _screen->list()->setCurrentIndex(i);
    QFAIL(qPrintable("no row for " + name));
  }

  // Null when no child has that name; onlyTheGivenPictures relies on this to prove the chips are
  // absent.
  QWidget *child(const char *name) const { return _screen->findChild<QWidget *>(name); }

 private slots:
  // Runs once. The known folders supply the Downloads folder used by
  // theKeptCopyIsSavedIntoDownloads.
  void initTestCase() {
    Platform::registerKnownFolders(std::make_unique<QtKnownFolders>());
    auto opener = std::make_unique<RecordingFolderOpener>();
    _opener = opener.get();
    Platform::registerFolderOpener(std::move(opener));
  }

  // Downloads is emptied too. Without that, a copy from an earlier test or row would satisfy that
  // test's existence check before anything was saved.
  void init() {
    QDir(_dir.path()).removeRecursively();
    QDir().mkpath(_dir.path());
    QDir(Platform::knownFolders().downloads()).removeRecursively();
    _opener->revealed.clear();
    _store =
        std::make_unique<HistoryStore>(file("history.sqlite"), HistoryStore::Timing{60000, 1000});
    // Opening the store must succeed before any event is recorded.
    QVERIFY(*testsupport::awaitTask(_store->open()));
  }

  // The stack goes first because the screen in it was built on *_store; destroying the store first
  // would leave it pointing at a gone store.
  void cleanup() {
    _stack.reset();
    _screen = nullptr;
    _store.reset();
  }

  // section(", ", -4) keeps the last four comma-separated parts of dawn's description: its size
  // and type, then one part for each of its three marks.
  void newestFirstWithTheirMarks() {
    fill();
    open(new HistoryScreen(*_store));
    QCOMPARE(bodyPage(_screen), QStringLiteral("historyList"));
    const QList<HistoryEntry> entries = _screen->entries();
    QCOMPARE(namesOf(entries, kAll), QStringList({"card", "logo", "beach", "shop", "dawn"}));
    QCOMPARE(entries[4].picture.marks, QSet<Kind>({Kind::made, Kind::saved, Kind::sentToPhone}));
    QCOMPARE(HistoryList::describe(entries[4]).section(", ", -4),
             QStringLiteral("2 KB · PNG, Made in the studio, Saved, Sent to phone"));
    QCOMPARE(HistoryList::describe(entries[2]).section(", ", -3),
             QStringLiteral("From phone, Deleted from the library, file gone"));
    // Each thumbnail comes from the last file, else the kept copy; a gone file has none.
    const QStringList shown{file("pics/card.png"), file("kept/logo"), QString(),
                            file("dl/shop.png"), file("pics/dawn.png")};
    // Dawn shows pics/dawn.png, its last saved file, rather than kept/dawn. Beach has no shown
    // file, so no thumbnail is awaited for it.
    for (int i = 0; i < entries.size(); ++i) {
      QCOMPARE(entries[i].shownFile(), shown[i]);
      if (!shown[i].isEmpty())
        QTRY_COMPARE(_screen->list()->thumbnails()->state(shown[i]), ThumbnailLoader::State::ready);
    }
    // The current row is described for screen readers, and the arrow keys move it.
    QCOMPARE(_screen->list()->accessibleDescription(), HistoryList::describe(entries[0]));
    // The list needs focus for the key clicks to reach it. Two Down presses move from row 0 (card)
    // to row 2 (beach).
    _screen->list()->setFocus();
    QTest::keyClick(_screen->list(), Qt::Key_Down);
    QTest::keyClick(_screen->list(), Qt::Key_Down);
    QCOMPARE(_screen->list()->currentIndex(), 2);
    QCOMPARE(_screen->list()->accessibleDescription(), HistoryList::describe(entries[2]));
  }

  // Studio covers both made and saved pictures but not shop, which only the web app saved. From
  // phone still lists beach even though it was deleted.
  void chips_data() {
    QTest::addColumn<QString>("chip");
    QTest::addColumn<HistoryFilter>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("studio") << "historyFilterStudio" << HistoryFilter::studio
                            << QStringList{"card", "logo", "dawn"};
    QTest::newRow("web app") << "historyFilterWebApp" << HistoryFilter::webApp
                             << QStringList{"shop"};
    QTest::newRow("sent to phone")
        << "historyFilterSentToPhone" << HistoryFilter::sentToPhone << QStringList{"dawn"};
    QTest::newRow("from phone") << "historyFilterFromPhone" << HistoryFilter::fromPhone
                                << QStringList{"beach"};
    QTest::newRow("all") << "historyFilterAll" << HistoryFilter::all
                         << QStringList{"card", "logo", "beach", "shop", "dawn"};
  }

  // Asserts the filter at once after the click, but awaits the new entries, which are read
  // asynchronously. The current row goes back to the first row.
  void chips() {
    QFETCH(QString, chip);
    QFETCH(HistoryFilter, filter);
    QFETCH(QStringList, shown);
    fill();
    open(new HistoryScreen(*_store));
    // From another filter first, so that "All" is a change too.
    QTest::mouseClick(child("historyFilterWebApp"), Qt::LeftButton);
    QTRY_VERIFY(!_screen->isLoading());
    auto *button = _screen->findChild<QAbstractButton *>(chip);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(_screen->filter(), filter);
    QTRY_VERIFY(!_screen->isLoading());
    QCOMPARE(namesOf(_screen->entries(), kAll), shown);
    QVERIFY(button->isChecked());
    QCOMPARE(_screen->list()->currentIndex(), 0);
  }

  // The screen opens on an empty store. The card recorded afterwards was only saved, so it does
  // not match the From-phone chip: the page stays empty and the title switches to the filtered
  // wording. The action bar stays hidden while nothing is listed.
  void emptyHistory() {
    open(new HistoryScreen(*_store));
    QCOMPARE(bodyPage(_screen), QStringLiteral("historyEmpty"));
    auto *title = _screen->findChild<QLabel *>("historyEmptyTitle");
    QCOMPARE(title->text(), QStringLiteral("No pictures in your history yet"));
    QVERIFY(!child("historyActions")->isVisible());
    record("card", Kind::saved, 500, file("pics/card.png"));
    QTest::mouseClick(child("historyFilterFromPhone"), Qt::LeftButton);
    QTRY_VERIFY(!_screen->isLoading());
    QCOMPARE(bodyPage(_screen), QStringLiteral("historyEmpty"));
    QCOMPARE(title->text(), QStringLiteral("No pictures of this kind yet"));
    saveRender("history-empty-filtered");
  }

  // "unknown" has no events and drops out. The rest come newest first, logo before dawn, whatever
  // the order of the given list. Since every given picture is read, the list is complete, and no
  // chips are shown.
  void onlyTheGivenPictures() {
    fill();
    open(new HistoryScreen(*_store,
                           QList<QByteArray>{sha1Of("dawn"), sha1Of("unknown"), sha1Of("logo")}));
    QCOMPARE(namesOf(_screen->entries(), kAll), QStringList({"logo", "dawn"}));
    QVERIFY(_screen->isComplete());
    QVERIFY(!child("historyFilters"));
    QCOMPARE(_screen->findChild<QLabel *>("historyTitle")->text(), QStringLiteral("Kept pictures"));
    saveRender("history-kept");
  }

  // 450 pictures in pages of 50. Every i divisible by 3 came from the phone: i = 0, 3, …, 447,
  // which makes 150 of them.
  void readsPageByPageAsItScrolls() {
    constexpr int kPictures = 450;
    for (int i = 0; i < kPictures; ++i)
      record(QString::number(i), i % 3 ? Kind::made : Kind::receivedFromPhone, 1000 + i);
    open(new HistoryScreen(*_store, std::nullopt, 50));
    // A screenful and the rows read ahead fit in the first page.
    QCOMPARE(_screen->entries().size(), 50);
    QVERIFY(!_screen->isComplete());
    HistoryList *list = _screen->list();
    // Nine pages are needed; the limit of 20 turns keeps a screen that stops reading from looping
    // forever. Each scroll to the bottom must bring more rows, or the end.
    for (int turn = 0; turn < 20 && !_screen->isComplete(); ++turn) {
      const qsizetype before = _screen->entries().size();
      list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
      QTRY_VERIFY(_screen->entries().size() > before || _screen->isComplete());
    }
    QTRY_VERIFY(_screen->isComplete());
    const QList<HistoryEntry> &entries = _screen->entries();
    QCOMPARE(entries.size(), kPictures);
    for (int i = 0; i < kPictures; ++i)
      QCOMPARE(entries[i].picture.firstSeen, 1000 + kPictures - 1 - i);
    // Another filter starts from its own first page.
    QTest::mouseClick(child("historyFilterFromPhone"), Qt::LeftButton);
    QTRY_VERIFY(!_screen->isLoading());
    QCOMPARE(_screen->entries().size(), 50);
    // 447 is the newest From-phone picture, and only the first 50 of its 150 are read.
    QCOMPARE(_screen->entries().first().picture.firstSeen, 1000 + 447);
  }

  // An empty path means the picture's file is gone, so there is nothing to open, reveal or send.
  void actionsFollowTheCurrentPicture_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("path");  // what it opens, shows and sends; empty: nothing
    QTest::addColumn<bool>("keptCopy");
    QTest::newRow("saved and kept") << "dawn"
                                    << "pics/dawn.png" << true;
    QTest::newRow("only kept") << "logo"
                               << "kept/logo" << true;
    QTest::newRow("saved, not kept") << "card"
                                     << "pics/card.png" << false;
    QTest::newRow("file gone") << "beach"
                               << "" << false;
  }

  void actionsFollowTheCurrentPicture() {
    QFETCH(QString, picture);
    QFETCH(QString, path);
    QFETCH(bool, keptCopy);
    fill();
    open(new HistoryScreen(*_store));
    select(picture);
    const QString expected = path.isEmpty() ? QString() : file(path);
    // The three actions are shown for every picture and only disabled when there is no file.
    // Clicks on disabled buttons do nothing, so nothing is revealed and no signal is sent.
    for (const char *name : {"historyOpen", "historyReveal", "historySend"}) {
      QVERIFY2(child(name)->isVisible(), name);
      QCOMPARE(child(name)->isEnabled(), !path.isEmpty());
    }
    QCOMPARE(child("historySaveKept")->isVisible(), keptCopy);
    QSignalSpy send(_screen, &HistoryScreen::sendToPhoneRequested);
    QTest::mouseClick(child("historyReveal"), Qt::LeftButton);
    QTest::mouseClick(child("historySend"), Qt::LeftButton);
    QCOMPARE(_opener->revealed, path.isEmpty() ? QStringList() : QStringList{expected});
    QCOMPARE(send.size(), path.isEmpty() ? 0 : 1);
    // The signal's first argument is a list holding the one path.
    if (!path.isEmpty()) QCOMPARE(send.first().first().toStringList(), QStringList{expected});
  }

  // Dawn is saved under the name of its last saved file, pics/dawn.png. Logo was never saved, so
  // it gets the fallback name.
  void theKeptCopyIsSavedIntoDownloads_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("savedAs");
    QTest::newRow("under its last name") << "dawn"
                                         << "kept/dawn"
                                         << "dawn.png";
    QTest::newRow("never saved") << "logo"
                                 << "kept/logo"
                                 << "picture.png";
  }

  // The save finishes asynchronously, hence the wait. The bytes must equal the kept copy's: for
  // dawn that is the dark red file, not the red pics/dawn.png.
  void theKeptCopyIsSavedIntoDownloads() {
    QFETCH(QString, picture);
    QFETCH(QString, kept);
    QFETCH(QString, savedAs);
    fill();
    open(new HistoryScreen(*_store));
    select(picture);
    QTest::mouseClick(child("historySaveKept"), Qt::LeftButton);
    const QString saved = QDir(Platform::knownFolders().downloads()).filePath(savedAs);
    QTRY_VERIFY(QFileInfo::exists(saved));
    QCOMPARE(testsupport::readFile(saved), testsupport::readFile(file(kept)));
  }

  void laysOut_data() {
    QTest::addColumn<QSize>("size");
    // A wide window and a narrow phone-sized one, where the chips must wrap.
    QTest::newRow("900x700") << QSize(900, 700);
    QTest::newRow("360x640") << QSize(360, 640);
  }

  // Every chip and action lies inside the window, however narrow, and no chip is squeezed. With
  // $VEXAL_RENDER_DIR set, the screen is saved there for a person to look at.
  void laysOut() {
    QFETCH(QSize, size);
    fill();
    open(new HistoryScreen(*_store), size);
    select("dawn");
    HistoryList *list = _screen->list();
    // Waits only for thumbnails of rows inside the viewport, so the checks and any saved render
    // see them loaded.
    for (int i = 0; i < _screen->entries().size(); ++i) {
      const QString shown = _screen->entries()[i].shownFile();
      if (!shown.isEmpty() && list->rowRect(i).intersects(list->viewport()->rect()))
        QTRY_COMPARE(list->thumbnails()->state(shown), ThumbnailLoader::State::ready);
    }
    const QRect window = _stack->rect();
    // Only the chips and action buttons are checked, and hidden ones are skipped, such as a
    // kept-copy button on a picture without one. Each rectangle is mapped into the stack's
    // coordinates before it is compared with the window.
    for (QWidget *w : _screen->findChildren<QWidget *>()) {
      if (!w->isVisible() || !(w->objectName().startsWith("historyFilter") ||
                               w->objectName().startsWith("historyOpen") ||
                               w->objectName().startsWith("historyReveal") ||
                               w->objectName().startsWith("historySend") ||
                               w->objectName().startsWith("historySaveKept")))
        continue;
      const QRect r(w->mapTo(_stack.get(), QPoint(0, 0)), w->size());
      QVERIFY2(window.contains(r), qPrintable(w->objectName()));
      // A chip's label is never cut: narrow windows wrap the chips instead.
      if (qobject_cast<QPushButton *>(w))
        QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
    }
    // Even at 360x640, the chips and actions must leave the list at least two rows high.
    QVERIFY2(list->height() >= 2 * HistoryList::kRowHeight, "the list keeps room for two rows");
    saveRender(QStringLiteral("history-%1x%2").arg(size.width()).arg(size.height()));
  }
};

VEXAL_TEST_MAIN(HistoryScreenTest)
#include "tst_history_screen.moc"
