// Fault injection: the nth fallible operation of an armed call fails, so that
// tests can walk every failure path of a gateway. The counting is inline in
// core.hxx; what is settled only when a fault is armed or fires is here.
#include <initializer_list>

#include "core/core.hxx"
#include "core/trace.hxx"

namespace kal::core
{

thread_local constinit FaultState faultState;

void FaultState::aim()
{
    const unsigned long long made = operations();
    const long long statement = statementTarget > 0 ? statementTarget - statementCount : 0;
    unsigned long long next = 0;
    for (const long long candidate : {static_cast<long long>(target), statement})
    {
        const auto operation = static_cast<unsigned long long>(candidate);
        if (candidate > 0 && operation > made && (next == 0 || operation < next))
        {
            next = operation;
        }
    }
    remaining = next != 0 ? next - made : never;
    base = made + remaining;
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
    return faultState.inCall ? static_cast<int>(faultState.operations()) : faultState.lastOperations;
}

void armStatementFault(int n)
{
    FaultState& state = faultState;
    state.statementTarget = n > 0 ? n : 0;
    // Restarted now, even within a call: what the call counted so far is before it.
    state.statementCount = state.inCall ? -static_cast<int>(state.operations()) : 0;
    if (state.inCall)
    {
        state.aim();
    }
}

int statementOperations()
{
    return faultState.statementCount + (faultState.inCall ? static_cast<int>(faultState.operations()) : 0);
}

}  // namespace kal::core
