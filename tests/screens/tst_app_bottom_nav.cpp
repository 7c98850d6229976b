// The bottom bar: its padding rule on each window class, and what each entry asks for on each tab.

#include "screens/widgets/app_bottom_nav.h"
#include "support/test_environment.h"
#include "ui/screen.h"
#include "ui/screen_stack.h"

#include <QTest>
#include <QVBoxLayout>

namespace {

// A screen with the bar along its bottom edge.
class BarScreen : public Screen {
 public:
  // Zero margins and the stretch above push the bar to the bottom edge at the screen's full width,
  // which padding() relies on when it compares the bar's width with the window's.
  BarScreen(const QString &name, AppNavTab tab) {
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(new AppBottomNav(tab));
  }
};

}  // namespace

// Lets AppNavTab serve as a column type in entries_data() and be read back with QFETCH.
Q_DECLARE_METATYPE(AppNavTab)

class AppBottomNavTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a window size with the padding expected on each side; 900x600 gives 70 while
  // 900x599 and 770x700 get 8, so one pixel of height moves the window into another class.
  void padding_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("padding");
    QTest::newRow("1280x800") << QSize(1280, 800) << 260;
    QTest::newRow("1440x900") << QSize(1440, 900) << 340;
    QTest::newRow("900x600") << QSize(900, 600) << 70;
    QTest::newRow("770x700") << QSize(770, 700) << 8;
    QTest::newRow("900x599") << QSize(900, 599) << 8;
  }

  void padding() {
    QFETCH(QSize, window);
    QFETCH(int, padding);
    QCOMPARE(AppBottomNav::horizontalPaddingFor(window), padding);

    // The entries sit inside the padded column, in order, with equal room around each.
    ScreenStack stack;
    stack.resize(window);
    stack.push(new BarScreen("s", AppNavTab::home), ScreenTransition::none());
    stack.show();
    // Lets the stack lay out the pushed screen, so the entries have their final geometry before it
    // is read.
    QApplication::processEvents();
    auto *bar = stack.findChild<AppBottomNav *>();
    QCOMPARE(bar->width(), window.width());
    QList<QWidget *> entries{
        stack.findChild<QWidget *>("Home"), stack.findChild<QWidget *>("Library"),
        stack.findChild<QWidget *>("PlaceholderFab"), stack.findChild<QWidget *>("Alerts")};
    // The four entries share the width left after padding on both sides; for 1280x800, cell =
    // (1280 - 520) / 4 = 190, so entry 0 should be centred at 260 + 95 = 355 and entry 3 at 260 +
    // 190 * 3.5 = 925.
    const qreal cell = (window.width() - 2 * padding) / 4.0;
    for (int i = 0; i < 4; ++i) {
      QVERIFY(entries[i]);
      const qreal centre = entries[i]->geometry().center().x();
      // A tolerance of 2.5 pixels absorbs the rounding of integer geometry.
      QVERIFY2(std::abs(centre - (padding + cell * (i + 0.5))) <= 2.5,
               qPrintable(QStringLiteral("entry %1 centred at %2").arg(i).arg(centre)));
    }
  }

  void entries_data() {
    QTest::addColumn<AppNavTab>("tab");
    QTest::addColumn<QString>("tap");
    QTest::addColumn<QString>("asked");  // "" for nothing
    // Each row names the active tab, the object name of the entry clicked and the one signal
    // expected, written as "tab <name>" or "current home".
    QTest::newRow("Home on alerts asks for home") << AppNavTab::alerts << "Home"
                                                  << "tab home";
    QTest::newRow("Home on home tells the screen") << AppNavTab::home << "Home"
                                                   << "current home";
    QTest::newRow("Library on library asks nothing") << AppNavTab::library << "Library"
                                                     << "";
    QTest::newRow("Library elsewhere asks for it") << AppNavTab::alerts << "Library"
                                                   << "tab library";
    QTest::newRow("Alerts on alerts asks nothing") << AppNavTab::alerts << "Alerts"
                                                   << "";
    QTest::newRow("Alerts elsewhere asks for it") << AppNavTab::none << "Alerts"
                                                  << "tab alerts";
    QTest::newRow("the placeholder centre asks for home") << AppNavTab::library << "PlaceholderFab"
                                                          << "tab home";
  }

  void entries() {
    QFETCH(AppNavTab, tab);
    QFETCH(QString, tap);
    QFETCH(QString, asked);
    ScreenStack stack;
    stack.resize(1280, 800);
    auto *screen = new BarScreen("bar", tab);
    stack.push(screen, ScreenTransition::none());
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    auto *bar = screen->findChild<AppBottomNav *>();
    QStringList heard;
    // value() yields an empty string for an index outside the list, so an unexpected enum value
    // shows up as "tab " instead of failing inside the lambda.
    const QStringList names{"home", "library", "alerts", "none"};  // in AppNavTab's order
    connect(bar, &AppBottomNav::tabRequested, this,
            [&](AppNavTab t) { heard << "tab " + names.value(int(t)); });
    connect(bar, &AppBottomNav::currentHomeTapped, this, [&] { heard << "current home"; });
    QWidget *entry = screen->findChild<QWidget *>(tap);
    QVERIFY(entry);
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    // heard must hold exactly the expected signal, so a second signal, or any signal where none is
    // expected, fails the row.
    QCOMPARE(heard, asked.isEmpty() ? QStringList{} : QStringList{asked});
    // The bar itself never changes what is on the stack.
    QCOMPARE(stack.depth(), 1);
  }
};

VEXAL_TEST_MAIN(AppBottomNavTest)
#include "tst_app_bottom_nav.moc"
