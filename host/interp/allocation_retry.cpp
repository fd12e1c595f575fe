#include "interp/allocation_retry.hxx"

#include <new>

#include "interp/freed_memory.hxx"

namespace kal::interp
{
namespace
{

// operator new calls it each time an allocation fails and tries again when
// it returns: once after the kept pages are given back, then never again.
void giveBackOrFail()
{
    if (!giveBackFreedMemory())
    {
        throw std::bad_alloc();  // nothing was kept: the allocation fails
    }
}

}  // namespace

void giveBackBeforeAllocationsFail() { std::set_new_handler(giveBackOrFail); }

}  // namespace kal::interp
