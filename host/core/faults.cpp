// Fault injection: the nth fallible operation of an armed call fails, so that
// tests can walk every failure path of a gateway.
#include "core/core.hxx"

namespace
{

thread_local int armed = 0;      // for the next call
thread_local int target = 0;     // for the call under way
thread_local int operations = 0;
thread_local bool fired = false;
thread_local bool inCall = false;
thread_local int statementTarget = 0;
thread_local int statementCount = 0;

}  // namespace

void kal::core::armFault(int n) { armed = n > 0 ? n : 0; }

void kal::core::beginCall()
{
    target = armed;
    armed = 0;
    operations = 0;
    fired = false;
    inCall = true;
}

void kal::core::endCall()
{
    target = 0;
    inCall = false;
}

bool kal::core::injectFault()
{
    if (!inCall)
    {
        return false;
    }
    ++operations;
    ++statementCount;
    if ((target != 0 && operations == target) || (statementTarget != 0 && statementCount == statementTarget))
    {
        fired = true;
        return true;
    }
    return false;
}

bool kal::core::faultFired() { return fired; }

int kal::core::fallibleOperations() { return operations; }

void kal::core::armStatementFault(int n)
{
    statementTarget = n > 0 ? n : 0;
    statementCount = 0;
}

int kal::core::statementOperations() { return statementCount; }
