/* The allocator's settings, which jemalloc reads as the process starts; this
   file is linked, with jemalloc, into kalorix and every test and benchmark
   executable (see kalorix_allocator in CMakeLists.txt).
   - oversize_threshold:0: blocks of every size come from the thread's own
     arena. By default those of 8 MiB and more have an arena of their own,
     which gives their pages back as soon as they are freed, so that every
     call on a large value wrote fresh zero-filled pages.
   - dirty_decay_ms:-1, muzzy_decay_ms:-1: freed pages stay until a
     session gives them back (host/interp/freed_memory.cpp), once its
     statements have not needed them for a few seconds. jemalloc's own
     decay counts how many free pages it holds, not how long each has been
     free: blocks that every call frees and takes again look idle to it, and
     it gave them back every few seconds (with 7000 ms, 14 to 32 faults a
     call at 1e7 elements; marked lazily freeable first, with muzzy_decay_ms,
     as many or more).
   - no background thread: it cannot be started in little memory, where
     jemalloc then ends the process before kalorix can say a word, and
     valgrind counts its stack.
   - retain:false: address space given back is unmapped, not kept reserved
     for later, so that a limit on the address space (ulimit -v) bounds what
     the process can take as it bounds what it holds. */
#include <stdint.h>

#include <jemalloc/jemalloc.h>

const char* malloc_conf = "oversize_threshold:0,dirty_decay_ms:-1,muzzy_decay_ms:-1,retain:false";

/* jemalloc 5.3 makes its first arena, the main thread's, before it reads
   oversize_threshold, so that this one arena still gives the pages of a
   block of 8 MiB or more back when it is freed. */
__attribute__((constructor)) static void keepLargeBlocksOnTheMainArena(void)
{
    size_t never = SIZE_MAX;
    mallctl("arena.0.oversize_threshold", NULL, NULL, &never, sizeof never);
}
