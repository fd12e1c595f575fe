// The state of one gateway call, on the stack and on the value interface.
// A frame owns what the gateway creates until the call ends: what it hands
// back becomes the call's results, the rest is released with the frame.
#ifndef KALORIX_HOST_FRAMES_HXX
#define KALORIX_HOST_FRAMES_HXX

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/invoke.hxx"
#include "api_stack.h"
#include "api_value.h"

namespace kal::api
{

class StackFrame
{
public:
    StackFrame(std::string name, const std::vector<Value>& args, int nout);
    ~StackFrame();
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;

    // The frame of the call under way on this thread, null between calls:
    // the API refuses any other context.
    static StackFrame* current(void* ctx);

    const std::string& name() const { return m_name; }
    int* inputCount() { return &m_nin; }
    int outputCount() const { return m_nout; }

    types::InternalType* at(int position) const;  // null when none
    int positionOf(const KalVar* address) const;  // 0 when not of this call
    bool isInputPosition(int position) const { return position >= 1 && position <= m_nin; }
    void create(int position, std::unique_ptr<types::InternalType> value);
    int* outputSlot(int output);  // null for an output below 1
    // A creation that failed: if an output then names that position, the
    // call fails with this record rather than with a missing value.
    void noteFailedCreation(int position, const KalErr& record);

    // The values of outputs 1..nout, or the host's error when one is missing.
    CallResult collect();

private:
    std::string m_name;
    const std::vector<Value>& m_args;
    int m_nin;
    int m_nout;
    std::map<int, std::unique_ptr<types::InternalType>> m_created;
    std::map<int, KalErr> m_failedCreations;
    std::deque<int> m_slots;  // deque: slot addresses stay valid as it grows
    StackFrame* m_previous;
};

class ValueFrame
{
public:
    ValueFrame(std::string name, const std::vector<Value>& args, int nout);
    ~ValueFrame();
    ValueFrame(const ValueFrame&) = delete;
    ValueFrame& operator=(const ValueFrame&) = delete;

    static ValueFrame* current(KalEnv env);

    const std::string& name() const { return m_name; }
    KalValue** inputs() { return m_inputs.data(); }
    KalValue** outputs() { return m_outputs.data(); }

    // Null when the handle is neither an input nor a value of this call.
    types::InternalType* resolve(KalValue* handle) const;
    bool isCreated(KalValue* handle) const;
    KalValue* create(std::unique_ptr<types::InternalType> value);

    CallResult collect(int nout);

private:
    std::string m_name;
    const std::vector<Value>& m_args;
    std::vector<KalValue*> m_inputs;
    std::vector<KalValue*> m_outputs;
    std::map<KalValue*, std::unique_ptr<types::InternalType>> m_created;
    ValueFrame* m_previous;
};

// The host's own error: a gateway broke the contract of its interface.
output::Error contractError(const std::string& name, const char* format, int number);

constexpr int kContractError = 998;

}  // namespace kal::api

#endif
