#pragma once

// Freed large blocks of memory go back to the system. glibc otherwise raises the size from which
// a block gets a mapping of its own to that of each such block freed (up to 32 MiB), and keeps in
// its heap, after they are freed, the blocks below it it then serves there: pictures of a few MiB
// gathered, decoded and let go each time the send-to-phone dialog opens leave tens of MiB
// resident for good. Called once at the start of the process; nothing where the C library is not
// glibc.
void giveFreedLargeBlocksBack();
