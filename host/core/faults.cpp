// Fault injection: the nth fallible operation of an armed call fails, so that
// tests can walk every failure path of a gateway. The counting is inline in
// core.hxx; which operation fails next is settled here.
#include <initializer_list>

#include "core/core.hxx"
#include "core/trace.hxx"

namespace kal::core
{

thread_local constinit FaultState faultState;

void FaultState::aim()
{
    const long long statement = statementTarget > 0 ? statementTarget - statementCount : 0;
    next = never;
    for (const long long candidate : {static_cast<long long>(target), statement})
    {
        const auto operation = static_cast<unsigned long long>(candidate);
        if (candidate > 0 && operation > made && operation < next)
        {
            next = operation;
        }
    }
}

void armFault(int n) { faultState.armed = n > 0 ? n : 0; }

void faultFires()
{
    faultState.fired = true;
    faultState.aim();
    if (trace::enabled())
    {
        trace::failureInjected();
    }
}

bool faultFired() { return faultState.fired; }

int fallibleOperations()
{
    return faultState.inCall ? static_cast<int>(faultState.made) : faultState.lastOperations;
}

void armStatementFault(int n)
{
    FaultState& state = faultState;
    state.statementTarget = n > 0 ? n : 0;
    // Restarted now, even within a call: what the call counted so far is before it.
    state.statementCount = state.inCall ? -static_cast<int>(state.made) : 0;
    if (state.inCall)
    {
        state.aim();
    }
}

int statementOperations()
{
    return faultState.statementCount + (faultState.inCall ? static_cast<int>(faultState.made) : 0);
}

}  // namespace kal::core
