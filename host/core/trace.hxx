// The trace of host calls: for each gateway call (and each run of a
// registration entry) a line naming it, then one indented line per host
// operation it made, in order, on standard error:
//
//   call c_sum: stack interface, 2 inputs, 1 output
//     getVarAddressFromPosition(position 1) -> record 0, input 1
//     ...
//   end c_sum: 1 result
//
// A failure injected for a test is marked so on its line; the end line
// names what the call took or made and did not give back (see end).
//
// A line is worked out only when the trace is on.
#ifndef KALORIX_HOST_TRACE_HXX
#define KALORIX_HOST_TRACE_HXX

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "api_stack.h"

// Visible outside its library as far as the private node of the host's
// version script (host/exports.map.in) names it.
#pragma GCC visibility push(default)
namespace kal::trace
{

extern std::atomic<bool> active;  // printing or recording

inline bool enabled() { return active.load(std::memory_order_relaxed); }

// One host operation: "operation(arguments) -> answer".
struct Line
{
    std::string operation;  // as the interface spells it
    std::string arguments;
    std::string answer;     // empty for an operation that answers nothing
};

// Lines outside a block, or inside a Quiet scope, are dropped.
void emit(Line line);

// A hook names a describer: a plain function that works out the line from
// the hook's arguments, only when the trace is on.
//   trace::op<describeIsDoubleType>(address, answer);
template <auto Describe, typename... Args>
void op(Args... args)
{
    if (enabled())
    {
        emit(Describe(args...));
    }
}

// An operation run under the trace: off, just the operation; on, the
// operation and then its line, from its arguments and what it answered:
// Describe(arguments..., answer).
//   return trace::traced<getScalarDouble, describeGetScalarDouble>(ctx, address, value);
template <auto Operation, auto Describe, typename... Args>
auto traced(Args... args)
{
    if (!enabled())
    {
        return Operation(args...);
    }
    auto answer = Operation(args...);
    emit(Describe(args..., answer));
    return answer;
}

// Host work done for a traced operation (the value a creation makes, the
// report a count check writes) is the host's, not the gateway's.
class Quiet
{
public:
    Quiet() : Quiet(enabled()) {}
    explicit Quiet(bool tracing) : m_entered(tracing)  // tracing: as the caller knows it already
    {
        if (m_entered) enter();
    }
    ~Quiet()
    {
        if (m_entered) leave();
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    static void enter();
    static void leave();
    bool m_entered;
};

// A block: a gateway call or a run of an entry, named (the call's name) and
// described on its first line. Its inputs read as "input 1", "input 2"...
void begin(std::string name, const std::string& description, const std::vector<const void*>& inputs = {});
// Its last line: "end NAME: outcome", then the host-heap blocks it took and
// the values it made that are still outstanding, its results (kept) aside:
//   end hoarding: error 999: hoarding: No more memory.; still outstanding: 1 value (value 1)
void end(const std::string& outcome, const std::vector<const void*>& kept = {});

// The fault that fires now was injected: the next line shown is marked so.
void failureInjected();

// What a pointer is within the block: "input 1", "position 3", "value 1",
// "block 2", "null", else its address.
std::string ref(const void* pointer);
void name(const void* pointer, std::string label);
// The next of its kind in the block ("value 1", "value 2"...), named so.
std::string nameNext(const void* pointer, std::string_view kind);

// Texts of arguments and answers, and of the reports built from them.
std::string counted(long long count, const char* one, const char* many);  // "1 input", "2 inputs"
std::string number(double value);  // shortest text that reads back the same
// Quoted with escapes; past shownBytes, its first bytes and its length:
// "abc..."... (5000 bytes), so that a long string keeps a line readable.
constexpr std::size_t shownBytes = 128;
std::string quoted(std::string_view bytes);
std::string quoted(const wchar_t* text);  // L"...", shortened the same way
std::string record(const KalErr& record);  // record 0, record 21 "message"
std::string where(const char* file, int line);
std::string function(const void* address);  // its exported name, where it has one
// "[1 2 3]", "[p1 p2]": the first `listed` elements, then "...".
constexpr int listed = 8;
std::string elements(const double* data, long long count);
std::string elements(const int* data, long long count);
std::string refs(const std::vector<const void*>& pointers);

// Printing on standard error: kalorix --trace and trace(true).
void setPrinting(bool on);

// An operation as the fault walk names it: the call it was made in and its
// line's operation ("c_sum", "getScalarDouble(input 1)"); both empty for
// what the host made outside any block.
struct Origin
{
    std::string call;
    std::string operation;
};

// The fault walk's record: for each fallible operation of a statement, in
// order, the operation it was.
void startRecording();
std::vector<Origin> stopRecording();

// While the trace is on, each value made is recorded with the operation that
// made it until it is released; the value classes tell each making and
// release. Off, the records are dropped.
void valueMade(const void* value);
void valueReleased(const void* value);
// How many values have been recorded so far; valuesAliveSince(that count)
// gives what made each one recorded after it and still alive, in order.
unsigned long long valuesRecorded();
std::vector<Origin> valuesAliveSince(unsigned long long recorded);

}  // namespace kal::trace
#pragma GCC visibility pop

#endif
