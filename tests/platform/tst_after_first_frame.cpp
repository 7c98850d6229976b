// Start-up work deferred until a window's first frame: it waits while the window is hidden, runs
// after the frame is painted, runs at once for a window already on screen, and never runs for a
// context that is gone.

#include "platform/after_first_frame.h"
#include "support/test_environment.h"

#include <QPainter>
#include <QPointer>
#include <QTest>

namespace {

class CountingWindow : public QWidget {
 public:
  int frames = 0;

 protected:
  void paintEvent(QPaintEvent *) override {
    ++frames;
    QPainter(this).fillRect(rect(), Qt::black);
  }
};

}  // namespace

class AfterFirstFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void runsAfterTheFirstFrame() {
    CountingWindow window;
    window.resize(200, 100);
    int framesWhenRun = -1;
    runAfterFirstFrame(&window, &window, [&] { framesWhenRun = window.frames; });
    QCoreApplication::processEvents();
    QCOMPARE(framesWhenRun, -1);  // hidden: nothing yet

    window.show();
    QTRY_VERIFY(framesWhenRun >= 0);
    QVERIFY(framesWhenRun >= 1);

    int again = 0;
    runAfterFirstFrame(&window, &window, [&] { ++again; });
    QTRY_COMPARE(again, 1);  // already on screen: right away, but not inside the call
  }

  void nothingRunsWithoutItsContext() {
    CountingWindow window;
    window.resize(200, 100);
    auto *context = new QObject;
    bool ran = false;
    runAfterFirstFrame(&window, context, [&] { ran = true; });
    delete context;
    window.show();
    QTRY_VERIFY(window.frames >= 1);
    QCoreApplication::processEvents();
    QVERIFY(!ran);
  }
};

VEXAL_TEST_MAIN(AfterFirstFrameTest)
#include "tst_after_first_frame.moc"
