// Memory running out anywhere in kalorix, its start included, is one error
// line and exit status 1, never an abort or a crash.
#ifndef KALORIX_OUT_OF_MEMORY_HXX
#define KALORIX_OUT_OF_MEMORY_HXX

namespace kal
{

// Called first: what ends the process for want of memory where no
// exception can say so is made to report it instead.
void catchOutOfMemory();

// Called once the message catalogue is bound: the report in the user's language.
void translateOutOfMemory();

// Writes the error line on standard error.
void reportOutOfMemory();

}  // namespace kal

#endif
