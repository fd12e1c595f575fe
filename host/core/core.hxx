// Host-side view of the core library: allocator settings, heap accounting and
// fault injection.
#ifndef KALORIX_HOST_CORE_HXX
#define KALORIX_HOST_CORE_HXX

#include <cstddef>

namespace kal::core
{

// Called once where the process starts, before the first large block is
// taken: freed large blocks are then kept for reuse across calls.
void keepLargeBlocks();

// Blocks taken with MyHeapAlloc and not yet given back.
std::size_t heapOutstanding();

// Fault injection: armFault(n) makes the nth fallible host operation (lookup,
// read, creation, heap allocation) of the next gateway call fail; 0 disarms.
void armFault(int n);

// The interpreter brackets each gateway call with these.
void beginCall();
void endCall();

// Asked by every fallible operation: true at the armed one.
bool injectFault();

// Whether the fault armed for the last call fired, and how many fallible
// operations that call made.
bool faultFired();
int fallibleOperations();

}  // namespace kal::core

#endif
