#include "platform/memory_policy.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void giveFreedLargeBlocksBack() {
#if defined(__GLIBC__)
  // glibc's own starting values, held there: setting either turns the raising off. A block of
  // 128 KiB or more is mapped on its own and unmapped when freed; the heap gives back its free
  // top once that passes 128 KiB.
  constexpr int kLargeBlock = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  mallopt(M_TRIM_THRESHOLD, kLargeBlock);
#endif
}
