/* The allocator's settings, which jemalloc reads as the process starts; this
   file is linked, with jemalloc, into kalorix and every test and benchmark
   executable (see kalorix_allocator in CMakeLists.txt).
   - oversize_threshold:0: blocks of every size come from the thread's own
     arena. By default those of 8 MiB and more have an arena of their own,
     which gives their pages back as soon as they are freed, so that every
     call on a large value wrote fresh zero-filled pages.
   - dirty_decay_ms:7000, muzzy_decay_ms:0: a freed block's pages stay for
     the next call, and those not taken again are given back to the system
     over seven seconds, outright (not marked as lazily freeable, which would
     still count as resident). The last come a little late: 800 MB blocks
     released at once were all back after 7 to 8.3 s (after 12.5 s with
     10000), so that what a session keeps is bounded by ten seconds.
   - no background thread: the giving back happens as the process goes on
     allocating, which a session does with every statement. A thread of the
     allocator's own would give back while a session waits too, but it
     cannot be started in little memory, where jemalloc then ends the
     process before kalorix can say a word, and valgrind counts its stack.
   - retain:false: address space given back is unmapped, not kept reserved
     for later, so that a limit on the address space (ulimit -v) bounds what
     the process can take as it bounds what it holds. */
#include <stdint.h>

#include <jemalloc/jemalloc.h>

const char* malloc_conf = "oversize_threshold:0,dirty_decay_ms:7000,muzzy_decay_ms:0,retain:false";

/* jemalloc 5.3 makes its first arena, the main thread's, before it reads
   oversize_threshold, so that this one arena still gives the pages of a
   block of 8 MiB or more back when it is freed. */
__attribute__((constructor)) static void keepLargeBlocksOnTheMainArena(void)
{
    size_t never = SIZE_MAX;
    mallctl("arena.0.oversize_threshold", NULL, NULL, &never, sizeof never);
}
