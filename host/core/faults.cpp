// Fault injection: the nth fallible operation of an armed call fails, so that
// tests can walk every failure path of a gateway.
#include "core/core.hxx"

namespace
{

// One thread's state, in one place: injectFault runs on every fallible
// operation and reads it all.
struct Faults
{
    int armed = 0;      // for the next call
    int target = 0;     // for the call under way
    int operations = 0;
    int statementTarget = 0;
    int statementCount = 0;
    bool fired = false;
    bool inCall = false;
};

thread_local Faults faults;

}  // namespace

void kal::core::armFault(int n) { faults.armed = n > 0 ? n : 0; }

void kal::core::beginCall()
{
    faults.target = faults.armed;
    faults.armed = 0;
    faults.operations = 0;
    faults.fired = false;
    faults.inCall = true;
}

void kal::core::endCall()
{
    faults.target = 0;
    faults.inCall = false;
}

bool kal::core::injectFault()
{
    Faults& state = faults;
    if (!state.inCall)
    {
        return false;
    }
    // Both counts start at 0 and are counted first: a target of 0 never matches.
    const bool hit = ++state.operations == state.target;
    const bool statementHit = ++state.statementCount == state.statementTarget;
    if (hit || statementHit) [[unlikely]]
    {
        state.fired = true;
        return true;
    }
    return false;
}

bool kal::core::faultFired() { return faults.fired; }

int kal::core::fallibleOperations() { return faults.operations; }

void kal::core::armStatementFault(int n)
{
    faults.statementTarget = n > 0 ? n : 0;
    faults.statementCount = 0;
}

int kal::core::statementOperations() { return faults.statementCount; }
