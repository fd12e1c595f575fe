#include "interp/c_heap_bytes.hxx"

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>

namespace kal::interp
{
namespace
{

using Mallctl = int (*)(const char*, void*, std::size_t*, void*, std::size_t);

// jemalloc's control, looked up where the program runs: absent from a
// process it is not linked into.
Mallctl mallctlInPlace()
{
    static const auto control = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
    return control;
}

// Where the allocator keeps the calling thread's counts; null without them.
// Read as volatile: the compiler takes malloc to leave other memory alone.
struct ThreadCounts
{
    ThreadCounts()
    {
        const Mallctl control = mallctlInPlace();
        std::uint64_t* allocated = nullptr;
        std::uint64_t* deallocated = nullptr;
        std::size_t size = sizeof allocated;
        if (control != nullptr && control("thread.allocatedp", &allocated, &size, nullptr, 0) == 0 &&
            control("thread.deallocatedp", &deallocated, &size, nullptr, 0) == 0)
        {
            taken = allocated;
            givenBack = deallocated;
        }
    }

    volatile std::uint64_t* taken = nullptr;
    volatile std::uint64_t* givenBack = nullptr;
};

thread_local const ThreadCounts counts;

bool probe()
{
    constexpr std::size_t probeBytes = 4096;
    if (counts.taken == nullptr)
    {
        return false;
    }
    const std::uint64_t before = *counts.taken;
    void* volatile block = std::malloc(probeBytes);  // volatile: kept, not optimised away
    const bool moved = *counts.taken - before >= probeBytes;
    std::free(block);
    return moved;
}

}  // namespace

bool cHeapCounted()
{
    static const bool counted = probe();
    return counted;
}

CHeapBytes cHeapBytes()
{
    if (!cHeapCounted() || counts.taken == nullptr)
    {
        return {};
    }
    return {*counts.taken, *counts.givenBack};
}

}  // namespace kal::interp
