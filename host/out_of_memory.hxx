// Memory running out anywhere in kalorix, its start included, is one error
// line and exit status 1, never an abort or a crash.
#ifndef KALORIX_OUT_OF_MEMORY_HXX
#define KALORIX_OUT_OF_MEMORY_HXX

#include <signal.h>

namespace kal
{

// Called first: what ends the process for want of memory where no
// exception can say so is made to report it instead, and the allocator's
// code is located, so that a fault in it can be told apart.
void catchOutOfMemory();

// Called once the message catalogue is bound: the report in the user's language.
void translateOutOfMemory();

// Writes the error line on standard error; async-signal-safe.
void reportOutOfMemory();

// Async-signal-safe, for the handler of a fault: whether the fault is the
// allocator's own failure to find address space, as far as can be told
// (false when it cannot be).
bool allocatorOutOfAddressSpace(const siginfo_t& fault, const void* context);

}  // namespace kal

#endif
