// The bytes the calling thread has taken from the C heap (malloc, new,
// strdup, ...) and given back to it, as jemalloc counts them for each
// thread. Where another allocator serves malloc (a sanitizer's, valgrind's),
// there are no such counts: a probe allocation tells, whatever the build.
#ifndef KALORIX_INTERP_C_HEAP_BYTES_HXX
#define KALORIX_INTERP_C_HEAP_BYTES_HXX

#include <cstdint>

namespace kal::interp
{

struct CHeapBytes
{
    std::uint64_t taken = 0;
    std::uint64_t givenBack = 0;
};

// Whether the allocator serving malloc counts its bytes: a block taken and
// given back once, the first time it is asked, moved the counts.
bool cHeapCounted();

// The calling thread's counts so far; zero where there are none.
CHeapBytes cHeapBytes();

}  // namespace kal::interp

#endif
