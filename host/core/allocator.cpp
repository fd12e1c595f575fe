// Allocator settings for the whole process, gateways' own malloc included.
#include <malloc.h>

#include "core/core.hxx"

void kal::core::keepLargeBlocks()
{
    // glibc maps each block above its mmap threshold afresh and unmaps it on
    // free, and gives the top of the heap back beyond its trim threshold:
    // either way every call on a large value faults in fresh zero-filled
    // pages. Up to a gigabyte, blocks are taken from the heap and kept there
    // for the next call. (The sanitizers' allocators ignore these settings.)
    constexpr int gigabyte = 1 << 30;
    mallopt(M_MMAP_THRESHOLD, gigabyte);
    mallopt(M_TRIM_THRESHOLD, gigabyte);
}
