// An allocation that fails for want of memory is tried once more after the
// freed memory kept for the statements to come (freed_memory.hxx) is given
// back: under an address-space limit, a statement that needs most of it
// runs after another freed a large value, rather than failing while that
// value's pages are kept.
#ifndef KALORIX_INTERP_ALLOCATION_RETRY_HXX
#define KALORIX_INTERP_ALLOCATION_RETRY_HXX

namespace kal::interp
{

// Called first: operator new, and the host heap after it, give back and try
// again before they fail.
void giveBackBeforeAllocationsFail();

}  // namespace kal::interp

#endif
