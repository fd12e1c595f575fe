// What becomes of the memory a session's statements free: kept for the
// statements to come while they may need it, given back once they have not
// for a few seconds (host/allocator.c keeps the allocator from giving it
// back on a clock of its own).
#ifndef KALORIX_INTERP_FREED_MEMORY_HXX
#define KALORIX_INTERP_FREED_MEMORY_HXX

namespace kal::interp
{

// Called after each statement, on the thread that ran it.
void keepOrGiveBackFreedMemory();

// Gives back at once every free page the calling thread's allocator holds;
// false when it held none.
bool giveBackFreedMemory();

}  // namespace kal::interp

#endif
