#include "platform/memory_policy.h"

#include <cstdlib>  // tells which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void giveFreedMemoryBack() {
#if defined(__GLIBC__)
  // Also the free pages inside the heaps, not only their tops.
  malloc_trim(0);
#endif
}
