// Host-side count of the value objects alive, so tests can see that nothing
// a call created is left behind; while the trace is on, it is also told
// which value each one is, so that it can say what made it.
//
// Each thread keeps its own tally of the values made there less the values
// released there, and only that thread writes it: making or releasing a
// value takes no read-modify-write shared between threads. A value released
// on another thread than its maker's moves one tally up and another down;
// the sum over the threads, and the tallies of the threads that have ended,
// is the count.
#ifndef KALORIX_HOST_LIVE_VALUES_HXX
#define KALORIX_HOST_LIVE_VALUES_HXX

#include <atomic>

#include "core/trace.hxx"

// Visible outside its library as far as the private node of the host's
// version script (host/exports.map.in) names it.
#pragma GCC visibility push(default)
namespace kal::ast
{

// The values alive, exact whenever none is being made or released.
long liveValues();

namespace live
{

enum class State : unsigned char
{
    Unused,  // nothing counted yet: the first change enters the tally in the list
    Open,
    Closed  // the thread is ending: changes go to the ended threads' count
};

struct Tally
{
    std::atomic<long> count;  // atomic only so that liveValues() may read it from another thread
    State state;
    Tally* next;  // in the list of the threads' tallies
};

extern thread_local constinit Tally tally;

void changeSlowly(long change);  // for a tally not open

// change: +1 for a value made, -1 for a value released.
inline void change(long change)
{
    Tally& mine = tally;
    if (mine.state == State::Open) [[likely]]
    {
        mine.count.store(mine.count.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
        return;
    }
    changeSlowly(change);
}

// The value classes' constructors and destructor tell each value made and
// released.
inline void made(const void* value)
{
    change(+1);
    if (trace::enabled()) [[unlikely]]
    {
        trace::valueMade(value);
    }
}

inline void released(const void* value)
{
    change(-1);
    if (trace::enabled()) [[unlikely]]
    {
        trace::valueReleased(value);
    }
}

}  // namespace live

}  // namespace kal::ast
#pragma GCC visibility pop

#endif
