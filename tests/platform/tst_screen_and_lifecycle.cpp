// Screen information over two displays, and the application lifecycle from the window's state,
// its activation and the desktop's screen saver on the session bus.

#include "platform/qt_app_lifecycle.h"
#include "platform/qt_screen_info.h"
#include "support/test_environment.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest>

using State = AppLifecycle::State;

class TestScreenAndLifecycle : public QObject {
  Q_OBJECT

  static void screenSaver(const char *desktop, bool active) {
    // The signal is sent on a session bus connection of its own, named "saver".
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "saver");
    const QString iface = QStringLiteral("org.%1.ScreenSaver").arg(desktop);
    const QString path = QStringLiteral("/org/%1/ScreenSaver").arg(desktop);
    // For "gnome", this is ActiveChanged on the interface org.gnome.ScreenSaver at
    // /org/gnome/ScreenSaver, carrying one bool.
    QDBusMessage signal = QDBusMessage::createSignal(path, iface, "ActiveChanged");
    signal << active;
    QVERIFY(bus.send(signal));
  }

 private slots:
  void displays() {
    QtScreenInfo info;
    const QList<DisplayInfo> all = info.displays();
    QCOMPARE(all.size(), 2);
    // The two-display test main sets up the layout: a 1920×1080 display at the origin and a
    // 2560×1440 display directly to its right at x 1920.
    QCOMPARE(all[0].geometry, QRect(0, 0, 1920, 1080));
    QCOMPARE(all[1].geometry, QRect(1920, 0, 2560, 1440));
    QVERIFY(all[0].primary);
    QVERIFY(!all[1].primary);
    QCOMPARE(all[1].devicePixelRatio, 1.0);
    QVERIFY(!all[1].visibleArea.isEmpty());
  }

  void displayAt_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("name");
    QTest::newRow("left") << QPoint(100, 100) << "left";
    QTest::newRow("right") << QPoint(2000, 300) << "right";
    // A point on no display resolves to the display named "left".
    QTest::newRow("outside every display") << QPoint(-500, 5000) << "left";
  }

  void displayAt() {
    QFETCH(QPoint, point);
    QFETCH(QString, name);
    QtScreenInfo info;
    QCOMPARE(info.displayAt(point).name, name);
    // The cursor is moved to the same point, so cursorDisplay must agree with displayAt.
    QCursor::setPos(point);
    QCOMPARE(info.cursorDisplay().name, name);
  }

  void decide_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("saver");
    QTest::addColumn<State>("state");
    QTest::newRow("focused") << true << true << false << State::resumed;
    QTest::newRow("another program has the focus") << false << true << false << State::inactive;
    QTest::newRow("minimised") << false << false << false << State::paused;
    // An active screen saver pauses even a focused, visible window. A hidden window pauses, and a
    // visible window without focus is only inactive.
    QTest::newRow("screen locked while focused") << true << true << true << State::paused;
  }

  void decide() {
    QFETCH(bool, active);
    QFETCH(bool, visible);
    QFETCH(bool, saver);
    QFETCH(State, state);
    QCOMPARE(QtAppLifecycle::decide(active, visible, saver), state);
  }

  void followsTheWindowAndTheScreenSaver() {
    QWidget window;
    window.resize(300, 200);
    QtAppLifecycle lifecycle(&window);
    // Before the window is shown, the state is paused.
    QCOMPARE(lifecycle.state(), State::paused);  // not shown yet
    QSignalSpy changes(&lifecycle, &AppLifecycle::stateChanged);

    window.show();
    window.activateWindow();
    QTRY_COMPARE(lifecycle.state(), State::resumed);
    // The screen saver is followed from the window's first frame on.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    // The lifecycle must react to the ScreenSaver interface of each of the two desktops.
    for (const char *desktop : {"freedesktop", "gnome"}) {
      screenSaver(desktop, true);
      QTRY_COMPARE(lifecycle.state(), State::paused);
      screenSaver(desktop, false);
      QTRY_COMPARE(lifecycle.state(), State::resumed);
    }

    window.hide();
    QTRY_COMPARE(lifecycle.state(), State::paused);
    // The spy's last signal carries paused, so the change was emitted and not only read back.
    QCOMPARE(changes.last().first().value<State>(), State::paused);
  }
};

VEXAL_TEST_MAIN_TWO_DISPLAYS(TestScreenAndLifecycle)
#include "tst_screen_and_lifecycle.moc"
