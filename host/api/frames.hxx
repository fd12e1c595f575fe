// The state of one gateway call, on any of the three interfaces. A frame
// owns what the call makes until the call ends: what the gateway hands back
// becomes the call's results, the rest is released with the frame.
#ifndef KALORIX_HOST_FRAMES_HXX
#define KALORIX_HOST_FRAMES_HXX

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/invoke.hxx"
#include "api/small_list.hxx"
#include "api_stack.h"
#include "api_value.h"
#include "error_numbers.hxx"

namespace kal::api
{

class CallFrame
{
public:
    CallFrame(const std::string& name, const std::vector<Value>& args) : m_name(name), m_args(args) {}
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

    const std::string& name() const { return m_name; }
    const std::vector<Value>& args() const { return m_args; }

private:
    const std::string& m_name;
    const std::vector<Value>& m_args;
};

// The frame of the value and object interfaces, whose gateways name values
// by pointer: it keeps what the call made.
class OwningFrame : public CallFrame
{
public:
    // Room for as many values made as the call has outputs, as a rule.
    OwningFrame(const std::string& name, const std::vector<Value>& args, int nout) : CallFrame(name, args)
    {
        m_made.reserve(static_cast<std::size_t>(nout > 0 ? nout : 1));
    }

    // A value made in this call: the frame's until the call ends.
    types::InternalType* keep(Value value);
    // A value an object gateway made with new: the frame's from now on,
    // once however often it is handed over. Inputs and null are left alone.
    void adopt(types::InternalType* value);

    // address itself when it is an input or a value made in this call, else null.
    types::InternalType* find(const void* address) const
    {
        const Value* held = holder(address);
        return held != nullptr ? held->get() : nullptr;
    }
    // What address gives as a result: an input stays shared with its variable,
    // a value made in this call has one owner however often it is handed back.
    // Null for any other address.
    Value result(const void* address) const
    {
        const Value* held = holder(address);
        return held != nullptr ? *held : nullptr;
    }

    // Outputs 1..nout, output k being the result at address(k); the first
    // that gives none makes the call fail with failure(k), the first that
    // refused(value, k) gives an error for, with that error.
    template <typename Address, typename Failure, typename Refused>
    CallResult collect(int nout, Address address, Failure failure, Refused refused) const
    {
        CallResult collected;
        for (int output = 1; output <= nout; ++output)
        {
            Value value = result(address(output));
            if (!value)
            {
                collected.outputs.clear();
                collected.error = failure(output);
                break;
            }
            if (std::optional<output::Error> error = refused(*value, output))
            {
                collected.outputs.clear();
                collected.error = std::move(error);
                break;
            }
            collected.outputs.push_back(std::move(value));
        }
        return collected;
    }

private:
    // The input or made value that is address, null when none (or null).
    const Value* holder(const void* address) const
    {
        if (address == nullptr)
        {
            return nullptr;
        }
        for (const Value& arg : args())
        {
            if (arg.get() == address)
            {
                return &arg;
            }
        }
        for (const Value& made : m_made)
        {
            if (made.get() == address)
            {
                return &made;
            }
        }
        return nullptr;
    }

    std::vector<Value> m_made;
};

class StackFrame : public CallFrame
{
public:
    // traced: the call's host operations are traced.
    StackFrame(const std::string& name, const std::vector<Value>& args, int nout, bool traced)
        : CallFrame(name, args), m_nin(static_cast<int>(args.size())), m_ninForGateway(m_nin), m_nout(nout),
          m_slots(static_cast<std::size_t>(nout > 0 ? nout : 0)), m_previous(t_frames)
    {
        t_frames = Current{this, traced ? static_cast<const void*>(&notAFrame) : this};
    }
    ~StackFrame() { t_frames = m_previous; }

    // The frame of the call under way on this thread, null between calls:
    // the API refuses any other context.
    static StackFrame* current(void* ctx) { return ctx == t_frames.any ? t_frames.any : nullptr; }
    // The same, only for a call that is not traced: one comparison finds the
    // frame of an untraced call, the stack interface's common case, and
    // tells it from a traced call's and from any wrong context, null included.
    static StackFrame* untraced(void* ctx)
    {
        return ctx == t_frames.untraced ? static_cast<StackFrame*>(ctx) : nullptr;
    }

    int inputCount() const { return m_nin; }
    // The count getNbInputArgument hands out: the gateway's to write, never
    // read by the host, whose own count stays out of the gateway's reach.
    int* inputCountForGateway() { return &m_ninForGateway; }
    int outputCount() const { return m_nout; }

    // A value is found before its position, which only a message needs.
    types::InternalType* at(int position)  // null when none
    {
        if (isInputPosition(position))
        {
            return args()[static_cast<std::size_t>(position - 1)].get();
        }
        const Value* made = createdAt(position);
        return made != nullptr ? made->get() : nullptr;
    }
    types::InternalType* valueOf(const KalVar* address) const  // null when not of this call
    {
        if (address == nullptr)
        {
            return nullptr;
        }
        for (const Value& arg : args())
        {
            if (reinterpret_cast<const KalVar*>(arg.get()) == address)
            {
                return arg.get();
            }
        }
        for (const Created& created : m_created)
        {
            if (reinterpret_cast<const KalVar*>(created.value.get()) == address)
            {
                return created.value.get();
            }
        }
        return nullptr;
    }
    int positionOf(const KalVar* address) const;  // 0 when not of this call
    bool isInputPosition(int position) const { return position >= 1 && position <= m_nin; }
    void create(int position, Value&& value)
    {
        if (Created* created = createdEntry(position))
        {
            created->value = std::move(value);  // what the position held before is released
            created->failure.reset();
            return;
        }
        m_created.emplace_back(position, std::move(value), std::nullopt);
    }
    bool isOutput(int output) const { return output >= 1 && output <= m_nout; }
    int* outputSlot(int output)  // null outside 1..nout: no output reads it
    {
        return isOutput(output) ? &m_slots[static_cast<std::size_t>(output - 1)] : nullptr;
    }
    // A creation that failed: if an output then names that position, the
    // call fails with this record rather than with a missing value.
    void noteFailedCreation(int position, const KalErr& record);

    // The values of outputs 1..nout, or the host's error when one is
    // missing. The frame's new variables go to the results: it is done.
    CallResult collect()
    {
        CallResult collected;
        collected.outputs.reserve(static_cast<std::size_t>(m_nout));
        for (int output = 1; output <= m_nout; ++output)
        {
            const int position = m_slots[static_cast<std::size_t>(output - 1)];
            if (isInputPosition(position))
            {
                // shared with its variable
                collected.outputs.push_back(args()[static_cast<std::size_t>(position - 1)]);
                continue;
            }
            Value* made = createdAt(position);
            if (made == nullptr || *made == nullptr)
            {
                failOutput(collected, output);
                break;
            }
            collected.outputs.push_back(std::move(*made));  // a new variable goes to one output only
        }
        return collected;
    }

private:
    // A position at which the gateway made a variable, or failed to.
    struct Created
    {
        int position = 0;
        Value value;  // null once handed to an output, or when the creation failed
        std::optional<output::Error> failure;  // the record of a creation that failed
    };
    // The entry of position, null when the call made nothing there.
    Created* createdEntry(int position)
    {
        for (Created& created : m_created)
        {
            if (created.position == position)
            {
                return &created;
            }
        }
        return nullptr;
    }
    // The variable made at position in this call, null when none.
    Value* createdAt(int position)
    {
        Created* created = createdEntry(position);
        return created != nullptr ? &created->value : nullptr;
    }
    // The call fails for want of output: what is collected so far is dropped.
    void failOutput(CallResult& collected, int output);

    const int m_nin;
    int m_ninForGateway;
    int m_nout;
    SmallList<Created, 4> m_created;
    SmallList<int, 4> m_slots;
    // The thread's call under way, and the same again when it is not traced.
    struct Current
    {
        StackFrame* any;
        const void* untraced;  // the frame; else notAFrame, which no context equals
    };
    static inline const char notAFrame = 0;
    Current m_previous;
    static inline thread_local constinit Current t_frames{nullptr, &notAFrame};
};

class ValueFrame : public OwningFrame
{
public:
    ValueFrame(const std::string& name, const std::vector<Value>& args, int nout);
    ~ValueFrame();

    // The frame of the call under way on this thread when env is its
    // environment, else null.
    static ValueFrame* current(KalEnv env) { return env != nullptr && env == t_current ? t_current : nullptr; }

    KalValue** inputs() { return m_handles.data(); }
    KalValue** outputs() { return m_handles.data() + args().size(); }

    CallResult collect(int nout) const;

private:
    // What the gateway put in output's slot (from 1).
    KalValue* outputAt(int output) const { return m_handles[args().size() + static_cast<std::size_t>(output - 1)]; }

    std::vector<KalValue*> m_handles;  // the inputs', then the outputs' slots
    ValueFrame* m_previous;
    static inline thread_local constinit ValueFrame* t_current = nullptr;
};

// The host's own error: a gateway broke the contract of its interface.
// format is the untranslated text; it is translated here, when reported.
output::Error contractError(const std::string& name, const char* format, int number);

using errors::gettext_noop;

}  // namespace kal::api

#endif
