// The count of live values, one for the process.
#include "ast/live_values.hxx"

#include <atomic>

#include "core/trace.hxx"

namespace kal::ast
{

namespace
{

std::atomic<long> count{0};

}  // namespace

long liveValues() { return count.load(std::memory_order_relaxed); }

namespace live
{

void made(const void* value)
{
    count.fetch_add(1, std::memory_order_relaxed);
    if (trace::enabled())
    {
        trace::valueMade(value);
    }
}

void released(const void* value)
{
    count.fetch_sub(1, std::memory_order_relaxed);
    if (trace::enabled())
    {
        trace::valueReleased(value);
    }
}

}  // namespace live

}  // namespace kal::ast
