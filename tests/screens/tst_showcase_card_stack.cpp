// The showcase cards: the Documents/Vexal folder scan, the cards and their labels and palettes,
// the deck (flip on tap and on its own, its placements, what it draws) and the carousel (pages,
// autoplay, swipes). Renders go to $VEXAL_RENDER_DIR when it is set.

#include "screens/widgets/showcase_card_stack.h"
#include "screens/widgets/showcase_card_view.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

// init empties Documents/Vexal before each test. Pictures must be written before a deck is opened,
// because the deck scans the folder when it loads.
class ShowcaseCardStackTest : public QObject {
  Q_OBJECT

  QString _folder;

  // Writes `count` pictures, the first one the oldest, a minute apart.
  void writePictures(int count, const QString &suffix = ".png") {
    QDir().mkpath(_folder);
    // Times start a day back and rise 60 s per index, so pic00 is the oldest. With 20 pictures,
    // pic19 is the newest and comes first.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < count; ++i) {
      // A two-digit zero-padded index, e.g. i = 3 gives "vexal_pic03.png". The content is always
      // PNG, whatever the suffix.
      const QString path =
          _folder + QStringLiteral("/vexal_pic%1%2").arg(i, 2, 10, QChar('0')).arg(suffix);
      QImage image(60, 80, QImage::Format_RGB32);
      // Hue steps of 37 degrees keep neighbouring pictures different in colour.
      image.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
      QVERIFY(image.save(path, "PNG"));
      QFile f(path);
      // The file is reopened after saving so its modification time can be set.
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(base.addSecs(60 * i), QFileDevice::FileModificationTime));
    }
  }

  // A deck in a phone-sized window; it loads its cards once the event loop runs.
  static std::unique_ptr<ShowcaseCardStack> openDeck(std::chrono::milliseconds autoplay = 1h) {
    // The default one-hour autoplay keeps the deck from flipping by itself during a test.
    auto stack = std::make_unique<ShowcaseCardStack>(autoplay);
    stack->resize(400, stack->sizeHint().height());
    stack->show();
    return stack;
  }

  static void tap(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

  // A stack in a window wide enough for the carousel, shown.
  static ShowcaseCardStack *showWide(QWidget &window, std::chrono::milliseconds autoplay) {
    window.resize(1000, 700);
    auto *layout = new QVBoxLayout(&window);
    // The window owns the stack through its parent, so the returned pointer is valid only while
    // the window lives.
    auto *stack = new ShowcaseCardStack(autoplay, &window);
    layout->addWidget(stack);
    window.show();
    return stack;
  }

  // The colour at the middle of the cards' area.
  static QColor centreColour(QWidget *w) {
    const QImage shot = w->grab().toImage();
    // Samples the horizontal centre, 60 px below roomAbove. The point is scaled by
    // devicePixelRatio because the grabbed image is in device pixels.
    const QPoint at(w->width() / 2, ShowcaseCardStack::roomAbove + 60);
    return shot.pixelColor(at * shot.devicePixelRatio());
  }

  // The sum of absolute RGB differences; alpha is ignored.
  static int distance(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
  }

  void saveRender(QWidget *w, const QString &name) {
    // Renders are saved only when VEXAL_RENDER_DIR is set; otherwise nothing is written.
    const QString dir = qEnvironmentVariable("VEXAL_RENDER_DIR");
    if (!dir.isEmpty()) QVERIFY(w->grab().save(dir + "/" + name + ".png"));
  }

 private slots:
  void initTestCase() {
    _folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Vexal";
    // The folder must lie under the test home, so the removal in init stays inside it.
    QVERIFY(_folder.startsWith(testsupport::homeDir()));
  }

  void init() { QDir(_folder).removeRecursively(); }

  void cards_data() {
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("autoplay");
    // -1 means no folder and 0 an empty one; both give the five built-in cards with autoplay. One
    // picture gives one card and no autoplay. Twenty keep only the twelve newest, newest first
    // (pic19 down to pic08).
    QTest::newRow("no folder") << -1
                               << QStringList{"Studio · terracotta", "Drape · dusk", "Weave · sage",
                                              "Loom · sand", "Atelier · slate"}
                               << true;
    QTest::newRow("empty folder") << 0
                                  << QStringList{"Studio · terracotta", "Drape · dusk",
                                                 "Weave · sage", "Loom · sand", "Atelier · slate"}
                                  << true;
    QTest::newRow("one picture") << 1 << QStringList{"Studio · pic00"} << false;
    QStringList twelve;
    for (int i = 19; i >= 8; --i)
      twelve << QStringLiteral("Studio · pic%1").arg(i, 2, 10, QChar(u'0'));
    QTest::newRow("twenty pictures") << 20 << twelve << true;
  }

  void cards() {
    QFETCH(int, pictures);
    QFETCH(QStringList, labels);
    QFETCH(bool, autoplay);
    // The folder is created only for rows with pictures >= 0.
    if (pictures >= 0) QDir().mkpath(_folder);
    if (pictures > 0) writePictures(pictures);
    // Files that are no pictures, and a folder named like one, are left out.
    if (pictures >= 0) {
      // In the "empty folder" row, these two entries are all the folder holds, and the deck must
      // still count zero pictures.
      QFile(_folder + "/notes.txt").open(QIODevice::WriteOnly);
      QDir().mkpath(_folder + "/album.png");
    }
    // A 50 ms autoplay lets the front-card check at the end pass quickly.
    auto stack = openDeck(50ms);
    QTRY_VERIFY(!stack->isLoading());
    QStringList shown;
    for (const auto &card : stack->cards()) shown << card.label;
    QCOMPARE(shown, labels);
    const auto &palettes = ShowcaseCardData::palettes();
    for (int i = 0; i < stack->cards().size(); ++i) {
      const ShowcaseCardData &card = stack->cards()[i];
      // Palettes repeat every six cards, so card 6 takes palette 0 again.
      QCOMPARE(card.colors, palettes[i % 6]);
      QCOMPARE(card.imagePath.has_value(), pictures > 0);
    }
    if (pictures == 20) {
      QCOMPARE(stack->cards()[6].colors, palettes[0]);
      QVERIFY(stack->cards()[0].imagePath->endsWith("/vexal_pic19.png"));
    }
    // The page starts at card count × 1000, e.g. 5 cards give 5000 and 12 give 12000.
    QCOMPARE(stack->page(), int(labels.size()) * 1000);
    QCOMPARE(stack->isAutoplayRunning(), autoplay);
    if (autoplay) QTRY_VERIFY(stack->front() > 0);
  }

  void pictureKinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("kept");
    QTest::newRow("jpg") << "a.jpg" << true;
    // Extension matching ignores case.
    QTest::newRow("JPEG in capitals") << "a.JPEG" << true;
    QTest::newRow("webp") << "a.webp" << true;
    QTest::newRow("heic") << "a.heic" << true;
    QTest::newRow("gif") << "a.gif" << false;
    // Only the last suffix counts.
    QTest::newRow("png in the name only") << "a.png.txt" << false;
  }

  void pictureKinds() {
    QFETCH(QString, name);
    QFETCH(bool, kept);
    QDir().mkpath(_folder);
    QVERIFY(QFile(_folder + "/" + name).open(QIODevice::WriteOnly));
    // The scan is static and runs without any deck.
    QCOMPARE(ShowcaseCardStack::_scanVexalFolder().size(), kept ? 1 : 0);
  }

  void shortLabels_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("label");
    // A leading "vexal_" is removed regardless of case, and the label is lowercased
    // ("VEXAL_Summer_Look" becomes "summer_look"). Only the last extension is cut off.
    QTest::newRow("download name") << "/d/vexal_20260101_120000_a1b2c3_1.png"
                                   << "20260101_120000_a1b2c3_1";
    QTest::newRow("capitals") << "/d/VEXAL_Summer_Look.JPG"
                              << "summer_look";
    QTest::newRow("prefix only at the start") << "/d/my_vexal_one.png"
                                              << "my_vexal_one";
    QTest::newRow("dots in the name") << "/d/look.v2.final.png"
                                      << "look.v2.final";
    QTest::newRow("no extension") << "/d/plain"
                                  << "plain";
    // These rows pin the limit: a 29-character stem is kept whole, while 30 characters are cut to
    // the first 14.
    QTest::newRow("29 characters") << "/d/abcdefghijklmnopqrstuvwxyzabc.png"
                                   << "abcdefghijklmnopqrstuvwxyzabc";
    QTest::newRow("30 characters") << "/d/abcdefghijklmnopqrstuvwxyzabcd.png"
                                   << "abcdefghijklmn";
    // The prefix is removed first, then the remaining 32 characters are cut to 14.
    QTest::newRow("long after the prefix") << "/d/vexal_abcdefghijklmnopqrstuvwxyzabcdef.webp"
                                           << "abcdefghijklmn";
  }

  void shortLabels() {
    QFETCH(QString, file);
    QFETCH(QString, label);
    QCOMPARE(ShowcaseCardData::_shortLabelFromFile(file), label);
  }

  void placements_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<qreal>("t");
    QTest::addColumn<qreal>("dy");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<qreal>("opacity");
    // At rest each level of depth adds 18 to dy and takes 0.06 off scale and 0.18 off opacity. t
    // moves a card toward the level above: depth 2 at t = 0.5 gives dy 27, scale 0.91 and opacity
    // 0.73.
    QTest::newRow("second card at rest") << 1 << 0.0 << 18.0 << 0.94 << 0.82;
    QTest::newRow("third card at rest") << 2 << 0.0 << 36.0 << 0.88 << 0.64;
    QTest::newRow("second card halfway up") << 1 << 0.5 << 9.0 << 0.97 << 0.91;
    QTest::newRow("third card halfway up") << 2 << 0.5 << 27.0 << 0.91 << 0.73;
    QTest::newRow("second card on top") << 1 << 1.0 << 0.0 << 1.0 << 1.0;
    QTest::newRow("top card never deeper") << 0 << 0.7 << 0.0 << 1.0 << 1.0;
    // Depth 6 would give opacity 1 − 1.08 = −0.08, which is clamped to 0; dy 108 and scale 0.64
    // follow the same steps.
    QTest::newRow("a deep card fades out completely") << 6 << 0.0 << 108.0 << 0.64 << 0.0;
  }

  void placements() {
    QFETCH(int, n);
    QFETCH(qreal, t);
    QFETCH(qreal, dy);
    QFETCH(qreal, scale);
    QFETCH(qreal, opacity);
    const auto p = ShowcaseCardStack::deckPlacement(n, t);
    // A tolerance is used because the expected values come from floating-point steps.
    QVERIFY2(qAbs(p.dy - dy) < 1e-9, qPrintable(QString::number(p.dy)));
    QVERIFY2(qAbs(p.scale - scale) < 1e-9, qPrintable(QString::number(p.scale)));
    QVERIFY2(qAbs(p.opacity - opacity) < 1e-9, qPrintable(QString::number(p.opacity)));
    QCOMPARE(p.rotation, 0.0);
  }

  void flipAndCarouselPlacements() {
    // A flip lifts the top card: dy goes to −60 and opacity to 0 at t = 1, with a tilt and a
    // slight grow halfway.
    const auto rest = ShowcaseCardStack::flipPlacement(0);
    QCOMPARE(rest.dy, 0.0);
    QCOMPARE(rest.scale, 1.0);
    QCOMPARE(rest.opacity, 1.0);
    const auto half = ShowcaseCardStack::flipPlacement(0.5);
    QCOMPARE(half.dy, -30.0);
    QCOMPARE(half.rotation, 0.09);
    QCOMPARE(half.scale, 1.03);
    QCOMPARE(half.opacity, 0.5);
    const auto gone = ShowcaseCardStack::flipPlacement(1);
    QCOMPARE(gone.dy, -60.0);
    QCOMPARE(gone.opacity, 0.0);
    QCOMPARE(ShowcaseCardStack::carouselPlacement(0.5).scale, 0.95);
    QCOMPARE(ShowcaseCardStack::carouselPlacement(0.5).opacity, 0.85);
    // At distance 0.5, scale drops by 0.05 and opacity by 0.15. At distance 3 they drop only 0.1
    // and 0.3, not six times as much, so far pages stop shrinking and fading.
    QCOMPARE(ShowcaseCardStack::carouselPlacement(3).scale, 0.9);
    QCOMPARE(ShowcaseCardStack::carouselPlacement(3).opacity, 0.7);
  }

  void tapFlipsTheDeck_data() {
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("frontAfter");
    // With one card, the flipped card comes back as front 0.
    QTest::newRow("one picture: the same card returns") << 1 << 0;
    QTest::newRow("two pictures: the second on top") << 2 << 1;
  }

  void tapFlipsTheDeck() {
    QFETCH(int, pictures);
    QFETCH(int, frontAfter);
    writePictures(pictures);
    auto stack = openDeck();
    QTRY_VERIFY(!stack->isLoading());
    QCOMPARE(stack->cards().size(), pictures);
    // A tap starts the flip at once, so isFlipping holds with no wait.
    tap(stack.get());
    QVERIFY(stack->isFlipping());
    // A tap during the flip is ignored: the flip goes on where it was, one flip, one step.
    QTRY_VERIFY(stack->flipValue() > 0.2);
    const qreal before = stack->flipValue();
    tap(stack.get());
    QVERIFY(stack->flipValue() >= before);
    QTRY_VERIFY(!stack->isFlipping());
    QCOMPARE(stack->front(), frontAfter);
    QCOMPARE(stack->flipValue(), 0.0);
    // No second flip may follow from the ignored tap. Autoplay is an hour here, so nothing else
    // can flip the deck.
    QTest::qWait(50);
    QVERIFY(!stack->isFlipping());
    QCOMPARE(stack->front(), frontAfter);
  }

  void deckDrawsTheFlip() {
    // No pictures are written, so the built-in palette cards are drawn.
    auto stack = openDeck();
    QTRY_VERIFY(!stack->isLoading());
    const auto &cards = stack->cards();
    // The average of a card's first two palette colours is its reference. The sample only has to
    // be nearer one card's reference than the other's.
    auto mid = [](const ShowcaseCardData &c) {
      return QColor((c.colors[0].red() + c.colors[1].red()) / 2,
                    (c.colors[0].green() + c.colors[1].green()) / 2,
                    (c.colors[0].blue() + c.colors[1].blue()) / 2);
    };
    // t = 0: the first card on top; t = 1: it is gone and the second has taken its place.
    for (const qreal t : {0.0, 0.5, 1.0}) {
      // Sets flip progress directly, without an animation.
      stack->setFlipValue(t);
      saveRender(stack.get(), QStringLiteral("showcase-deck-t%1").arg(t));
    }
    stack->setFlipValue(0);
    const QColor first = centreColour(stack.get());
    QVERIFY2(distance(first, mid(cards[0])) < distance(first, mid(cards[1])),
             qPrintable(first.name()));
    stack->setFlipValue(1);
    const QColor second = centreColour(stack.get());
    QVERIFY2(distance(second, mid(cards[1])) < distance(second, mid(cards[0])),
             qPrintable(second.name()));
  }

  void cardsAreDrawnBeforeTheyShow() {
    writePictures(5);
    auto stack = openDeck(50ms);
    QTRY_VERIFY(!stack->isLoading());
    // Every card was drawn while loading, so the frames that show them only place them.
    QCOMPARE(stack->cardsDrawn(), qint64(stack->cards().size()));
    const qint64 frames = stack->framesPainted();
    stack->repaint();
    stack->flip();
    QTRY_VERIFY(stack->framesPainted() > frames + 1);
    QCOMPARE(stack->cardsDrawn(), qint64(stack->cards().size()));
  }

  void hiddenStackDoesNoWork() {
    writePictures(3);
    // A 30 ms autoplay would advance several times within the 200 ms wait if hiding did not stop
    // it.
    auto stack = openDeck(30ms);
    QTRY_VERIFY(!stack->isLoading());
    QVERIFY(stack->isAutoplayRunning());
    stack->hide();
    QVERIFY(!stack->isAutoplayRunning());
    QVERIFY(!stack->isFlipping());
    const int front = stack->front();
    const qint64 frames = stack->framesPainted();
    QTest::qWait(200);
    QCOMPARE(stack->front(), front);
    QCOMPARE(stack->framesPainted(), frames);
    stack->show();
    QVERIFY(stack->isAutoplayRunning());
    // Showing the deck again restarts autoplay, and the front card moves on.
    QTRY_VERIFY(stack->front() != front);
  }

  void carousel() {
    writePictures(4);
    QWidget window;
    // A 1000 px window turns the stack into a carousel; with 4 pictures the page starts at 4000.
    ShowcaseCardStack *stack = showWide(window, 1h);
    QTRY_VERIFY(!stack->isLoading());
    QVERIFY(stack->isCarousel());
    QCOMPARE(stack->page(), 4000);
    saveRender(&window, "showcase-carousel");

    // A swipe to the left by a third of a page moves on one page; a short one springs back.
    const int y = ShowcaseCardStack::roomAbove + 150;
    const int x = stack->width() / 2;
    // The first drag covers 10 px plus a sixth of the width and moves on one page. The second
    // covers only 20 px and settles back to 4001.
    const int third = stack->width() / 6;
    QTest::mousePress(stack, Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseMove(stack, QPoint(x - 10, y));
    QTest::mouseMove(stack, QPoint(x - 10 - third, y));
    QTest::mouseRelease(stack, Qt::LeftButton, {}, QPoint(x - 10 - third, y));
    // The scroll position animates to a whole page, so QTRY waits for it.
    QTRY_COMPARE(stack->scrollPosition(), 4001.0);
    QCOMPARE(stack->page(), 4001);
    QTest::mousePress(stack, Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseMove(stack, QPoint(x + 10, y));
    QTest::mouseMove(stack, QPoint(x + 20, y));
    QTest::mouseRelease(stack, Qt::LeftButton, {}, QPoint(x + 20, y));
    QTRY_COMPARE(stack->scrollPosition(), 4001.0);
    // A tap flips nothing in the carousel.
    tap(stack);
    QVERIFY(!stack->isFlipping());
  }

  void carouselAdvancesOnItsOwn() {
    writePictures(2);
    QWidget window;
    // A 700 ms autoplay with 2 pictures starts at page 2000; a 10 s timeout allows for at least
    // one advance.
    ShowcaseCardStack *stack = showWide(window, 700ms);
    QTRY_VERIFY(!stack->isLoading());
    QVERIFY(stack->isAutoplayRunning());
    QTRY_VERIFY_WITH_TIMEOUT(stack->page() >= 2001, 10000);
  }
};

VEXAL_TEST_MAIN(ShowcaseCardStackTest)
#include "tst_showcase_card_stack.moc"
