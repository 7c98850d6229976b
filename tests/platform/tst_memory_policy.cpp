#include "platform/release_on_worker.h"
#include "support/test_environment.h"
#include "support/test_files.h"
#include "support/await_task.h"

#include <QElapsedTimer>
#include <QTest>

#include <qcoro/qcorofuture.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
namespace {

constexpr size_t kMiB = 1024 * 1024;

// The process's anonymous resident memory (RssAnon), in KiB.
qint64 anonymousResidentKb() {
  for (const QByteArray &line :
       testsupport::readFile(QStringLiteral("/proc/self/status")).split('\n'))
    if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').first().toLongLong();
  return -1;
}

// `size` bytes from malloc, written to so that they are resident; the compiler may not leave
// the block out.
void *touchedBlock(size_t size) {
  void *block = std::malloc(size);
  std::memset(block, 0x5a, size);
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

}  // namespace
#endif

class MemoryPolicyTest : public QObject {
  Q_OBJECT

 private slots:
  // What the send-to-phone dialog does with its pictures each time it opens: a few blocks of
  // several MiB held, and let go on a worker when it closes. Once the first large block was freed,
  // glibc serves the later ones from its heap, where they would stay resident after they are
  // freed.
  void picturesLetGoOnAWorkerLeaveNothingResident() {
#if !defined(__GLIBC__)
    QSKIP("the heaps given back are glibc's");
#else
    std::free(touchedBlock(8 * kMiB));
    const qint64 before = anonymousResidentKb();
    QVERIFY(before > 0);
    std::vector<std::shared_ptr<void>> pictures;
    for (int i = 0; i < 16; ++i) pictures.emplace_back(touchedBlock(2 * kMiB), std::free);
    // A block after them keeps the heap's top, as the rest of a running program does (64 KiB:
    // too large for a free small block to serve it, and below the size of a mapping).
    void *after = touchedBlock(64 * 1024);
    QFuture<void> released = releaseOnWorker(std::exchange(pictures, {}));
    QVERIFY(testsupport::awaitTask([](QFuture<void> done) -> QCoro::Task<> { co_await done; }(released)));
    const qint64 kept = anonymousResidentKb() - before;
    std::free(after);
    // The pictures came to 32 MiB.
    QVERIFY2(kept < 4 * 1024, qPrintable(QStringLiteral("%1 KiB stayed resident").arg(kept)));
#endif
  }

  // Giving memory back holds the heaps' locks, so it waits until requests stop coming: two
  // requests some time apart are served by one walk, a quiet spell after the second.
  void freedMemoryIsGivenBackOnceRequestsStop() {
    QElapsedTimer clock;
    clock.start();
    const QFuture<void> first = giveFreedMemoryBackSoon();
    QTRY_VERIFY(clock.elapsed() >= 600);
    QVERIFY(!first.isFinished());
    const QFuture<void> second = giveFreedMemoryBackSoon();
    QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), 20000);
    QVERIFY2(clock.elapsed() >= 600 + kFreedMemoryQuietMs,
             qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(second.isFinished());
  }
};

VEXAL_TEST_MAIN(MemoryPolicyTest)
#include "tst_memory_policy.moc"
