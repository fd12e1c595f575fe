// The list of the threads' tallies of live values, and what a thread leaves
// in the count when it ends.
#include "ast/live_values.hxx"

#include <mutex>

namespace kal::ast
{

namespace live
{

thread_local constinit Tally tally{};

namespace
{

std::mutex listLock;      // guards the list and ended
Tally* first = nullptr;   // the tallies of the threads that have counted and not ended
long ended = 0;           // what the ended threads left: values made there, released elsewhere, or the reverse

// Takes the thread's tally out of the list when the thread ends.
struct Closer
{
    ~Closer()
    {
        const std::lock_guard lock(listLock);
        ended += tally.count.load(std::memory_order_relaxed);
        tally.count.store(0, std::memory_order_relaxed);
        tally.state = State::Closed;
        Tally** link = &first;
        while (*link != &tally)
        {
            link = &(*link)->next;
        }
        *link = tally.next;
    }
};

}  // namespace

void changeSlowly(long change)
{
    const std::lock_guard lock(listLock);
    if (tally.state == State::Closed)  // a value released while the thread ends
    {
        ended += change;
        return;
    }
    static thread_local Closer closer;  // the thread's first change: its tally leaves the list when it ends
    (void)closer;
    tally.count.store(change, std::memory_order_relaxed);
    tally.next = first;
    first = &tally;
    tally.state = State::Open;
}

}  // namespace live

long liveValues()
{
    const std::lock_guard lock(live::listLock);
    long count = live::ended;
    for (const live::Tally* tally = live::first; tally != nullptr; tally = tally->next)
    {
        count += tally->count.load(std::memory_order_relaxed);
    }
    return count;
}

}  // namespace kal::ast
