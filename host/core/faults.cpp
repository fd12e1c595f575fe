// Fault injection: the nth fallible operation of an armed call fails, so that
// tests can walk every failure path of a gateway. The counting is inline in
// core.hxx; what is settled only when a fault is armed or fires is here.
#include <initializer_list>

#include "core/core.hxx"

namespace kal::core
{

thread_local constinit FaultState faultState;

unsigned long long nextFault(unsigned long long after)
{
    const FaultState& state = faultState;
    const long long call = state.target;
    const long long statement = state.statementTarget > 0 ? state.statementTarget - state.statementCount : 0;
    unsigned long long next = 0;
    for (const long long candidate : {call, statement})
    {
        const auto operation = static_cast<unsigned long long>(candidate);
        if (candidate > 0 && operation > after && (next == 0 || operation < next))
        {
            next = operation;
        }
    }
    return next;
}

void armFault(int n) { faultState.armed = n > 0 ? n : 0; }

void faultFires()
{
    faultState.fired = true;
    faultState.fireAt = nextFault(faultState.operations);
}

bool faultFired() { return faultState.fired; }

int fallibleOperations()
{
    return faultState.inCall ? static_cast<int>(faultState.operations) : faultState.lastOperations;
}

void armStatementFault(int n)
{
    FaultState& state = faultState;
    state.statementTarget = n > 0 ? n : 0;
    // Restarted now, even within a call: what the call counted so far is before it.
    state.statementCount = state.inCall ? -static_cast<int>(state.operations) : 0;
    if (state.inCall)
    {
        state.fireAt = nextFault(state.operations);
    }
}

int statementOperations()
{
    return faultState.statementCount + (faultState.inCall ? static_cast<int>(faultState.operations) : 0);
}

}  // namespace kal::core
