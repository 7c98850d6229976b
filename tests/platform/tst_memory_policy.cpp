#include "platform/memory_policy.h"
#include "support/test_environment.h"
#include "support/test_files.h"

#include <QTest>

#include <cstdlib>
#include <cstring>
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
  // several MiB held and let go. Without the policy the first large block freed makes glibc serve
  // the later ones from its heap, where they stay resident after they are freed.
  void freedPicturesLeaveNothingResident() {
#if !defined(__GLIBC__)
    QSKIP("the policy is glibc's");
#else
    giveFreedLargeBlocksBack();
    std::free(touchedBlock(8 * kMiB));
    const qint64 before = anonymousResidentKb();
    QVERIFY(before > 0);
    std::vector<void *> pictures;
    for (int i = 0; i < 16; ++i) pictures.push_back(touchedBlock(2 * kMiB));
    // A block after them keeps the heap's top, as the rest of a running program does (64 KiB:
    // too large for a free small block to serve it, and below the size of a mapping).
    void *after = touchedBlock(64 * 1024);
    for (void *picture : pictures) std::free(picture);
    const qint64 kept = anonymousResidentKb() - before;
    std::free(after);
    // The pictures came to 32 MiB.
    QVERIFY2(kept < 4 * 1024, qPrintable(QStringLiteral("%1 KiB stayed resident").arg(kept)));
#endif
  }
};

VEXAL_TEST_MAIN(MemoryPolicyTest)
#include "tst_memory_policy.moc"
