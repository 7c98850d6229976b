#pragma once

// Gives the memory freed in the C library's heaps back to the system. glibc serves blocks of a
// few MiB from its heaps once blocks that large have been freed, and keeps them resident after
// they are freed in turn: pictures gathered, decoded and let go each time the send-to-phone
// dialog opens would stay resident for good. It walks every heap, so it belongs on a worker,
// after large data was let go (see releaseOnWorker); nothing where the C library is not glibc.
void giveFreedMemoryBack();
