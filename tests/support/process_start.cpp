// Every test process starts as kalorix does: with the host's allocator
// settings, so that a value's storage is reused as it is in the interpreter.
#include "core/core.hxx"

namespace
{

const bool started = (kal::core::keepLargeBlocks(), true);

}  // namespace
