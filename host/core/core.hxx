// Host-side view of the core library: heap accounting and fault injection.
#ifndef KALORIX_HOST_CORE_HXX
#define KALORIX_HOST_CORE_HXX

#include <cstddef>
#include <vector>

// Visible outside its library as far as the private node of the host's
// version script (host/exports.map.in) names it.
#pragma GCC visibility push(default)
namespace kal::core
{

// One accounting scope of the host heap, such as a session's. A block taken
// with MyHeapAlloc belongs to the account current on its thread at that
// moment, whichever thread gives it back.
class HeapAccount
{
public:
    HeapAccount() = default;
    ~HeapAccount();  // blocks still out stay counted for the process
    HeapAccount(const HeapAccount&) = delete;
    HeapAccount& operator=(const HeapAccount&) = delete;

    // Blocks of this account not yet given back.
    std::size_t outstanding() const;

private:
    friend struct HeapBook;
    std::size_t m_blocks = 0;  // guarded by the heap's lock
};

// Makes account current on the calling thread while it lives; the one
// current before comes back at its end.
class HeapScope
{
public:
    explicit HeapScope(HeapAccount& account);
    ~HeapScope();
    HeapScope(const HeapScope&) = delete;
    HeapScope& operator=(const HeapScope&) = delete;

private:
    HeapAccount* m_previous;
};

// Blocks outstanding in the account current on this thread; outside any
// scope, every block of the process, whatever its account.
std::size_t heapOutstanding();

// A block outstanding, with where it was taken: the file and line its taker
// passed to MyHeapAlloc.
struct HeapBlock
{
    const void* block;
    const char* file;
    int line;
};

// How many blocks the process has taken so far, given back or not.
unsigned long long heapTaken();
// The blocks taken after the first `taken` and not yet given back, of the
// account as heapOutstanding counts it, in the order they were taken.
std::vector<HeapBlock> heapOutstandingSince(unsigned long long taken);

// Fault injection: armFault(n) makes the nth fallible host operation (lookup,
// read, creation, heap allocation) of the next gateway call fail; 0 disarms.
void armFault(int n);

// One thread's fault state, read inline: every fallible operation counts
// itself, and every call begins and ends, on the call path.
struct FaultState
{
    // No operation's number: what the next to fail is when none is armed.
    static constexpr unsigned long long never = ~0ULL;

    unsigned long long made = 0;      // fallible operations of the call under way
    unsigned long long next = never;  // the one (from 1) that fails next
    int armed = 0;                    // for the next call
    int target = 0;                   // for the call under way
    int statementTarget = 0;          // counted over the whole statement
    int statementCount = 0;           // operations of the statement's finished calls
    int lastOperations = 0;           // of the last call, once it has ended
    bool fired = false;
    bool inCall = false;

    // Sets next: the first operation after the made ones armed to fail.
    void aim();
};
extern thread_local constinit FaultState faultState;

// The interpreter brackets each gateway call with these.
inline void beginCall()
{
    FaultState& state = faultState;
    state.target = state.armed;
    state.armed = 0;
    state.fired = false;
    state.inCall = true;
    state.made = 0;
    state.aim();
}

inline void endCall()
{
    FaultState& state = faultState;
    state.lastOperations = static_cast<int>(state.made);
    state.statementCount += state.lastOperations;
    state.target = 0;
    state.inCall = false;
    state.made = 0;
    state.next = FaultState::never;
}

// Counts a fallible operation: true when it is the armed one, which must
// then fail, and be recorded as failed with faultFires().
inline bool faultDue() { return ++faultState.made == faultState.next; }
void faultFires();

// Asked by every fallible operation: true at the armed one.
inline bool injectFault()
{
    if (faultDue())
    {
        faultFires();
        return true;
    }
    return false;
}

// Whether the fault armed for the last call fired, and how many fallible
// operations that call made.
bool faultFired();
int fallibleOperations();

// The fault walk's count, over a whole statement whatever calls it makes:
// armStatementFault(n) restarts it and makes its nth operation fail (0: none).
void armStatementFault(int n);
int statementOperations();

}  // namespace kal::core
#pragma GCC visibility pop

#endif
