#include "interp/interrupt.hxx"

#include <atomic>
#include <libintl.h>

namespace kal::interp
{
namespace
{

// Lock-free, hence safe to change from a signal handler.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

Interrupted::Interrupted() : ScriptError{GeneralError, gettext("Interrupted.\n")} {}

void requestInterrupt() noexcept { requested.store(true); }

// A plain load first: the session looks far more often than anyone presses Ctrl-C.
bool takeInterrupt() noexcept { return requested.load(std::memory_order_relaxed) && requested.exchange(false); }

void stopIfInterrupted()
{
    if (takeInterrupt())
    {
        throw Interrupted();
    }
}

}  // namespace kal::interp
