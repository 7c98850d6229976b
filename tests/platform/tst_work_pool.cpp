#include "platform/work_pool.h"
#include "support/test_environment.h"

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <thread>

class WorkPoolTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt's raster painter splits a large fill over the global pool and waits until every piece has
  // run. The application's own long work (a picture decoding, say) must never be what a frame
  // waits behind: here every worker of the application is held while a frame's backdrop is
  // painted, as the send-to-phone dialog's dimmed backdrop was while its pictures decoded.
  void paintingNeverWaitsBehindTheApplicationsWork() {
    QThreadPool *pool = workPool();
    const int workers = pool->maxThreadCount();
    QSemaphore started, held;
    for (int i = 0; i < workers; ++i)
      pool->start([&] {
        started.release();
        held.acquire();
      });
    QVERIFY(started.tryAcquire(workers, 10000));

    std::atomic<bool> painted = false;
    std::thread painter([&painted] {
      QImage frame(2000, 2000, QImage::Format_ARGB32_Premultiplied);
      frame.fill(Qt::white);
      QPainter p(&frame);
      p.fillRect(frame.rect(), QColor(0, 0, 0, 140));
      painted = true;
    });
    // The workers go on once this test is over, whatever its outcome.
    const auto release = qScopeGuard([&] {
      held.release(workers);
      painter.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(painted, 5000);
  }
};

VEXAL_TEST_MAIN(WorkPoolTest)
#include "tst_work_pool.moc"
