#include "interp/freed_memory.hxx"

#ifdef KALORIX_JEMALLOC
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include <jemalloc/jemalloc.h>

#include "interp/c_heap_bytes.hxx"
#endif

namespace kal::interp
{

#ifdef KALORIX_JEMALLOC
namespace
{

using Clock = std::chrono::steady_clock;

// Free pages stay while they come to at most twice the most one statement
// of the last few seconds took, and 64 MiB more; beyond that all of them go
// back, since an arena gives back all or none. Twice: statements that take
// blocks of other sizes in turn leave more free than any one of them takes
// (up to 1.5 times, for the element-wise gateways at 1e8 elements in turn),
// the blocks one frees fitting the next only in part, and giving all back
// then would have the next call write its pages fresh. A session that goes
// on with small work after releasing a large value keeps at most 64 MiB
// more than its live values once nine seconds have passed.
constexpr std::uint64_t slack = std::uint64_t{64} << 20;
constexpr std::uint64_t kept = 2;
// What a statement took is remembered for the period it ended in and the
// next one; the free pages are looked at once a second, so that what no
// statement needed is given back 4 to 9 s after the last one that did, an
// idle spell of the session counting as time passed.
constexpr auto period = std::chrono::seconds(4);
constexpr auto lookEvery = std::chrono::seconds(1);

template <typename T>
T read(const char* name)
{
    T value{};
    std::size_t size = sizeof value;
    mallctl(name, &value, &size, nullptr, 0);
    return value;
}

// The calling thread's statements, as the allocator counts them.
struct ThreadStatements
{
    // Makes the periods that have ended by now the past.
    void passTo(Clock::time_point now)
    {
        if (now - periodStart >= 2 * period)
        {
            mostBefore = 0;
            mostNow = 0;
            periodStart = now;
        }
        else if (now - periodStart >= period)
        {
            mostBefore = mostNow;
            mostNow = 0;
            periodStart += period;
        }
    }

    std::uint64_t allocatedBefore = cHeapBytes().taken;  // when the last statement ended
    std::uint64_t mostNow = 0;     // the most one statement took in this period
    std::uint64_t mostBefore = 0;  // and in the one before
    Clock::time_point periodStart = Clock::now();
    Clock::time_point nextLook = periodStart + lookEvery;
};

thread_local ThreadStatements statements;

// The pages of the thread's arena that are free but still held, in bytes.
std::uint64_t freeBytes()
{
    std::uint64_t epoch = 1;  // the statistics are brought up to date first
    std::size_t size = sizeof epoch;
    mallctl("epoch", &epoch, &size, &epoch, size);
    const auto arena = read<unsigned>("thread.arena");
    char name[64];
    std::snprintf(name, sizeof name, "stats.arenas.%u.pdirty", arena);
    const auto dirty = read<std::size_t>(name);
    std::snprintf(name, sizeof name, "stats.arenas.%u.pmuzzy", arena);
    const auto muzzy = read<std::size_t>(name);
    return (std::uint64_t{dirty} + muzzy) * read<std::size_t>("arenas.page");
}

}  // namespace

void keepOrGiveBackFreedMemory()
{
    ThreadStatements& s = statements;
    const Clock::time_point now = Clock::now();
    s.passTo(now);  // before this statement counts, so that it counts in the period it ended in
    const std::uint64_t allocated = cHeapBytes().taken;
    s.mostNow = std::max(s.mostNow, allocated - s.allocatedBefore);
    s.allocatedBefore = allocated;
    if (now < s.nextLook)
    {
        return;
    }
    s.nextLook = now + lookEvery;
    if (freeBytes() > kept * std::max(s.mostNow, s.mostBefore) + slack)
    {
        giveBackFreedMemory();
    }
}

bool giveBackFreedMemory()
{
    if (freeBytes() == 0)
    {
        return false;
    }
    char name[64];
    std::snprintf(name, sizeof name, "arena.%u.purge", read<unsigned>("thread.arena"));
    mallctl(name, nullptr, nullptr, nullptr, 0);
    return true;
}
#else
// The sanitizers' allocators keep what they keep.
void keepOrGiveBackFreedMemory() {}
bool giveBackFreedMemory() { return false; }
#endif

}  // namespace kal::interp
