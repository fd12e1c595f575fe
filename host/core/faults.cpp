// Fault injection: the nth fallible operation of an armed call fails, so that
// tests can walk every failure path of a gateway. The count within a call
// is kept in faultCounter, which the fallible operations read inline; the
// rest is settled here when a call begins and ends.
#include "core/core.hxx"

#include <initializer_list>

namespace kal::core
{

thread_local constinit FaultCounter faultCounter;

namespace
{

struct Faults
{
    int armed = 0;            // for the next call
    int target = 0;           // for the call under way
    int statementTarget = 0;  // counted over the whole statement
    int statementCount = 0;   // operations of the statement's finished calls
    int lastOperations = 0;   // of the last call, once it has ended
    bool fired = false;
    bool inCall = false;
};

thread_local constinit Faults faults;

// The first operation after `after` of the call under way at which an armed
// fault fires, or 0.
unsigned long long nextFault(unsigned long long after)
{
    const long long call = faults.target;
    const long long statement = faults.statementTarget > 0 ? faults.statementTarget - faults.statementCount : 0;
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

}  // namespace

void armFault(int n) { faults.armed = n > 0 ? n : 0; }

void beginCall()
{
    faults.target = faults.armed;
    faults.armed = 0;
    faults.fired = false;
    faults.inCall = true;
    faultCounter.operations = 0;
    faultCounter.fireAt = nextFault(0);
}

void endCall()
{
    faults.lastOperations = static_cast<int>(faultCounter.operations);
    faults.statementCount += faults.lastOperations;
    faults.target = 0;
    faults.inCall = false;
    faultCounter.fireAt = 0;
}

void faultFires()
{
    faults.fired = true;
    faultCounter.fireAt = nextFault(faultCounter.operations);
}

bool faultFired() { return faults.fired; }

int fallibleOperations() { return faults.inCall ? static_cast<int>(faultCounter.operations) : faults.lastOperations; }

void armStatementFault(int n)
{
    faults.statementTarget = n > 0 ? n : 0;
    // Restarted now, even within a call: what the call counted so far is before it.
    faults.statementCount = faults.inCall ? -static_cast<int>(faultCounter.operations) : 0;
    if (faults.inCall)
    {
        faultCounter.fireAt = nextFault(faultCounter.operations);
    }
}

int statementOperations()
{
    return faults.statementCount + (faults.inCall ? static_cast<int>(faultCounter.operations) : 0);
}

}  // namespace kal::core
