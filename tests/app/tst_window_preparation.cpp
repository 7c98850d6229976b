// Window preparation on a real top-level widget: whatever state the host left the window in, it
// ends up shown maximised, and restores to 1440 x 900 centred on the display under the cursor.

#include "app/app_entry.h"
#include "platform/platform.h"
#include "platform/qt_facilities.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QCursor>
#include <QScreen>
#include <QtTest>

Q_DECLARE_METATYPE(Qt::WindowState)

class TestWindowPreparation : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { Platform::reset(); }

  void twoDisplays() {
    // The test runs with two virtual displays side by side (see main).
    QCOMPARE(QGuiApplication::screens().size(), 2);
  }

  void preparedWindow_data() {
    QTest::addColumn<Qt::WindowState>("hostState");
    QTest::addColumn<int>("cursorDisplay");
    QTest::newRow("normal") << Qt::WindowNoState << 0;
    QTest::newRow("full screen") << Qt::WindowFullScreen << 0;
    QTest::newRow("maximised") << Qt::WindowMaximized << 0;
    QTest::newRow("minimised") << Qt::WindowMinimized << 0;
    QTest::newRow("cursor on the second display") << Qt::WindowNoState << 1;
  }

  void preparedWindow() {
    QFETCH(Qt::WindowState, hostState);
    QFETCH(int, cursorDisplay);
    QScreen *display = QGuiApplication::screens().at(cursorDisplay);
    QCursor::setPos(display->geometry().center());
    QCOMPARE(QGuiApplication::screenAt(QCursor::pos()), display);
    QWidget window;
    window.resize(640, 480);
    window.setWindowState(hostState);
    registerQtFacilities(&window);

    QVERIFY(testsupport::awaitTask(app::prepareStudioWindow()));

    // Configured before it is shown.
    QCOMPARE(window.windowTitle(), QStringLiteral("VEXAL Studio"));
    QCOMPARE(window.minimumSize(), QSize(900, 600));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(0, 0, 0, 255));
    QCOMPARE(window.size(), QSize(1440, 900));
    const QRect area = display->availableGeometry();
    const QRect restored = window.geometry();
    QCOMPARE(restored.center(), QRect(area.left() + (area.width() - 1440) / 2,
                                      area.top() + (area.height() - 900) / 2, 1440, 900)
                                    .center());

    // Then shown maximised with the focus, once the window is ready.
    QTRY_VERIFY(window.isVisible());
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    QVERIFY(!(window.windowState() & (Qt::WindowMinimized | Qt::WindowFullScreen)));
    QCOMPARE(window.normalGeometry().size(), QSize(1440, 900));

    window.resize(300, 200);
    QVERIFY(window.width() >= 900 && window.height() >= 600);
  }

  void missingWindowManagerStopsTheStart() {
    bool failed = false;
    app::main().then([] {}, [&failed](const std::exception &) { failed = true; });
    QVERIFY(failed);
  }
};

VEXAL_TEST_MAIN_TWO_DISPLAYS(TestWindowPreparation)
#include "tst_window_preparation.moc"
