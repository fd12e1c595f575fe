/*
 * Keeps the gateway calls under way as a chain through the CallUnderWay objects: each constructor
 * publishes its own place and each destructor puts back the one before, so they must end in
 * reverse order.
 */
#include "interp/crash_place.hxx"

#include <atomic>

namespace kal::crash
{
namespace
{

// Lock-free, hence safe to read from a signal handler.
std::atomic<const Place*> underWay{nullptr};
std::atomic<const char*> textName{nullptr};
std::atomic<int> textLineShift{0};
std::atomic<bool> walkReports{false};
static_assert(std::atomic<const Place*>::is_always_lock_free);

}  // namespace

CallUnderWay::CallUnderWay(const std::string& function, const std::string* script, int line)
    : m_place{function.c_str(), script, line}, m_outer(underWay.load(std::memory_order_relaxed))
{
    underWay.store(&m_place, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // in place before the gateway runs
}

CallUnderWay::~CallUnderWay()
{
    // Keeps the compiler from moving the gateway's work past the store that withdraws this place.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    underWay.store(m_outer, std::memory_order_relaxed);
}

void nameCodeGivenAsText(const char* name) { textName.store(name); }

void shiftLinesOfCodeGivenAsText(int by) { textLineShift.store(by); }

void leaveCrashesToTheWalk() { walkReports.store(true); }

// Once walkReports is set, the answer is null even during a call.
const Place* callUnderWay() noexcept { return walkReports.load() ? nullptr : underWay.load(); }

const char* codeGivenAsText() noexcept { return textName.load(); }

int lineOfCodeGivenAsText(int line) noexcept { return line + textLineShift.load(); }

}  // namespace kal::crash
