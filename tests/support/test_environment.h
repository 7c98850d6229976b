#pragma once

#include <QApplication>
#include <QString>
#include <QTest>

namespace testsupport {

// Gives the test process its own empty HOME and XDG folders, so nothing touches the user's files,
// and sets the defaults a headless run needs. Call before the QApplication is created.
void prepareProcess();

// Makes the offscreen platform show two displays: 1920 × 1080 and, to its right, 2560 × 1440.
// Call before prepareProcess() and before the QApplication is created.
void useTwoOffscreenDisplays();

// The temporary HOME of this process.
QString homeDir();

// A free TCP port on 127.0.0.1 at the time of the call.
quint16 freeLoopbackPort();

// Build and source folders, as CTest passes them.
QString buildDir();
QString sourceDir();

}  // namespace testsupport

// Like QTEST_MAIN, with the isolated folders and a widgets application (the browser engine needs
// its OpenGL context sharing set before the application exists).
#define VEXAL_TEST_MAIN(TestObject)       \
  int main(int argc, char **argv) {       \
    testsupport::prepareProcess();        \
    QApplication app(argc, argv);         \
    TestObject tc;                        \
    QTEST_SET_MAIN_SOURCE_PATH            \
    return QTest::qExec(&tc, argc, argv); \
  }

// VEXAL_TEST_MAIN on two offscreen displays (see useTwoOffscreenDisplays()).
#define VEXAL_TEST_MAIN_TWO_DISPLAYS(TestObject) \
  int main(int argc, char **argv) {              \
    testsupport::useTwoOffscreenDisplays();      \
    testsupport::prepareProcess();               \
    QApplication app(argc, argv);                \
    TestObject tc;                               \
    QTEST_SET_MAIN_SOURCE_PATH                   \
    return QTest::qExec(&tc, argc, argv);        \
  }
