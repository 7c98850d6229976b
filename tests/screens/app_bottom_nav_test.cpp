// The bottom bar: its padding rule on each window class, and what each entry does on each tab.

#include "screens/screen_routes.h"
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
  // The stretch above the bar pushes it to the bottom edge. homeAction goes straight to the bar,
  // so tests can see whether tapping Home runs it.
  BarScreen(const QString &name, AppNavTab tab, std::function<void()> homeAction = {}) {
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    // The bar is created without a parent, and the layout reparents it to this screen.
    layout->addWidget(new AppBottomNav(tab, nullptr, std::move(homeAction)));
  }
};

}  // namespace

// QTest::addColumn<AppNavTab> needs the enum to be registered as a metatype.
Q_DECLARE_METATYPE(AppNavTab)

class AppBottomNavTest : public QObject {
  Q_OBJECT

 private slots:
  // The padding depends on both width and height: 900x600 gives 70, but 900x599, one pixel
  // shorter, falls back to 8, as does 770x700.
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
    // Lets the layout run, so the bar and its entries have their final geometry before they are
    // measured.
    QApplication::processEvents();
    auto *bar = stack.findChild<AppBottomNav *>();
    QCOMPARE(bar->width(), window.width());
    QList<QWidget *> entries{
        stack.findChild<QWidget *>("Home"), stack.findChild<QWidget *>("Library"),
        stack.findChild<QWidget *>("PlaceholderFab"), stack.findChild<QWidget *>("Alerts")};
    // Four equal cells share the width left after padding on both sides. For 1440x900 with padding
    // 340, the cell is (1440 − 680) / 4 = 190, so entry 0 should be centred near 340 + 95 = 435,
    // within 2.5 px.
    const qreal cell = (window.width() - 2 * padding) / 4.0;
    for (int i = 0; i < 4; ++i) {
      QVERIFY(entries[i]);
      const qreal centre = entries[i]->geometry().center().x();
      QVERIFY2(std::abs(centre - (padding + cell * (i + 0.5))) <= 2.5,
               qPrintable(QStringLiteral("entry %1 centred at %2").arg(i).arg(centre)));
    }
  }

  // Every row starts with "first" under "bar", the bar showing `tab`. stackAfter lists screen
  // names bottom first, and homeActions counts how many times the Home action ran.
  void entries_data() {
    QTest::addColumn<AppNavTab>("tab");
    QTest::addColumn<QString>("tap");
    QTest::addColumn<bool>("withHomeAction");
    QTest::addColumn<QStringList>("stackAfter");
    QTest::addColumn<int>("homeActions");
    QTest::newRow("Home on alerts closes down to the first screen")
        << AppNavTab::alerts << "Home" << false << QStringList{"first"} << 0;
    QTest::newRow("Home on home does nothing")
        << AppNavTab::home << "Home" << false << QStringList{"first", "bar"} << 0;
    QTest::newRow("Home with a home action runs it")
        << AppNavTab::home << "Home" << true << QStringList{"first", "bar"} << 1;
    QTest::newRow("Library on library does nothing")
        << AppNavTab::library << "Library" << false << QStringList{"first", "bar"} << 0;
    QTest::newRow("Library elsewhere opens it")
        << AppNavTab::alerts << "Library" << false << QStringList{"first", "bar", "library"} << 0;
    QTest::newRow("Alerts on alerts does nothing")
        << AppNavTab::alerts << "Alerts" << false << QStringList{"first", "bar"} << 0;
    QTest::newRow("Alerts elsewhere opens it")
        << AppNavTab::none << "Alerts" << false << QStringList{"first", "bar", "alerts"} << 0;
    QTest::newRow("the placeholder centre closes down to the first screen")
        << AppNavTab::library << "PlaceholderFab" << false << QStringList{"first"} << 0;
  }

  void entries() {
    QFETCH(AppNavTab, tab);
    QFETCH(QString, tap);
    QFETCH(bool, withHomeAction);
    QFETCH(QStringList, stackAfter);
    QFETCH(int, homeActions);
    // The routes are global factories that return bar screens named "library" and "alerts", so a
    // screen they open shows up by name in the stack list.
    ScreenRoutes::setLibrary([] { return new BarScreen("library", AppNavTab::library); });
    ScreenRoutes::setNotifications([] { return new BarScreen("alerts", AppNavTab::alerts); });
    // ran is declared before the stack, so it outlives the stack and the bar that captures it by
    // reference.
    int ran = 0;
    ScreenStack stack;
    stack.resize(1280, 800);
    stack.push(new BarScreen("first", AppNavTab::home), ScreenTransition::none());
    auto *screen =
        withHomeAction ? new BarScreen("bar", tab, [&ran] { ++ran; }) : new BarScreen("bar", tab);
    stack.push(screen, ScreenTransition::none());
    stack.show();
    // Waiting until the window is exposed makes sure the click reaches a widget that has been laid
    // out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QWidget *entry = screen->findChild<QWidget *>(tap);
    QVERIFY(entry);
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    QStringList names;
    for (Screen *s : stack.screens()) names << s->objectName();
    QCOMPARE(names, stackAfter);
    QCOMPARE(ran, homeActions);
  }

  void unregisteredScreensLeaveTheirEntriesInert() {
    // Empty functions unregister both routes. Tapping their entries must then push nothing, which
    // the depth check below confirms.
    ScreenRoutes::setLibrary({});
    ScreenRoutes::setNotifications({});
    ScreenStack stack;
    stack.resize(1280, 800);
    auto *screen = new BarScreen("first", AppNavTab::home);
    stack.push(screen, ScreenTransition::none());
    stack.show();
    for (const char *name : {"Library", "Alerts"}) {
      QWidget *entry = screen->findChild<QWidget *>(name);
      QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    }
    QCOMPARE(stack.depth(), 1);
  }
};

VEXAL_TEST_MAIN(AppBottomNavTest)
#include "app_bottom_nav_test.moc"
