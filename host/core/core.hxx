// Host-side view of the core library: heap accounting and fault injection.
#ifndef KALORIX_HOST_CORE_HXX
#define KALORIX_HOST_CORE_HXX

#include <cstddef>

namespace kal::core
{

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

// The fault walk's count, over a whole statement whatever calls it makes:
// armStatementFault(n) restarts it and makes its nth operation fail (0: none).
void armStatementFault(int n);
int statementOperations();

}  // namespace kal::core

#endif
