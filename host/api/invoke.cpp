// One call of a registered function: the frame of its interface, the gateway,
// then the host's own checks of what came back.
#include "api/invoke.hxx"

#include <libintl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "api/frames.hxx"
#include "api/trace_call.hxx"
#include "ast/value_as.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"

namespace kal::api
{
namespace
{

CallResult failed(output::Error error)
{
    CallResult result;
    result.error = std::move(error);
    return result;
}

// The gateway takes a char*: it gets a copy, so that it cannot change ours
// through it. Names are short, and a short one is copied in place.
class WritableName
{
public:
    explicit WritableName(const std::string& name)
    {
        const std::size_t size = name.size() + 1;  // with its zero
        const char* from = name.c_str();
        // As most names are short: two copies of a fixed size, overlapping,
        // rather than a call.
        if (size >= 8 && size <= 16)
        {
            copy<8>(m_short, from);
            copy<8>(m_short + size - 8, from + size - 8);
        }
        else if (size >= 4 && size < 8)
        {
            copy<4>(m_short, from);
            copy<4>(m_short + size - 4, from + size - 4);
        }
        else if (size <= sizeof m_short)
        {
            std::memcpy(m_short, from, size);
        }
        else
        {
            m_long = std::make_unique_for_overwrite<char[]>(size);
            std::memcpy(m_long.get(), from, size);
            m_data = m_long.get();
        }
    }
    WritableName(const WritableName&) = delete;
    WritableName& operator=(const WritableName&) = delete;

    char* data() { return m_data; }

private:
    template <std::size_t bytes>
    static void copy(char* to, const char* from)
    {
        char word[bytes];
        std::memcpy(word, from, bytes);
        std::memcpy(to, word, bytes);
    }

    char m_short[32];
    std::unique_ptr<char[]> m_long;
    char* m_data = m_short;
};

CallResult callStack(const types::Function& function, const std::string& name, const std::vector<Value>& args,
                     int nout, bool traced)
{
    StackFrame frame(name, args, nout, traced);
    WritableName fname(name);
    function.stackGateway()(fname.data(), &frame);
    return frame.collect();  // should the gateway have reported an error, the report is the outcome (see run)
}

CallResult gatewayFailed(const std::string& name, int status)
{
    return failed(contractError(name, gettext_noop("%s: The gateway failed (status %d) without reporting an error."),
                                status));
}

[[gnu::noinline]] CallResult callValue(const types::Function& function, const std::string& name,
                                       const std::vector<Value>& args, int nout)
{
    ValueFrame frame(name, args, nout);
    const int status = function.valueGateway()(&frame, static_cast<int>(args.size()), frame.inputs(), 0, nullptr,
                                               nout, frame.outputs());
    if (output::hasError())
    {
        return {};
    }
    if (status != 0)
    {
        return gatewayFailed(name, status);
    }
    return frame.collect(nout);
}

// The dimensions of a call's inputs as the object gateway got them: it can
// write them (getDimsArray), and every reader of a shape trusts them.
class InputShapes
{
public:
    explicit InputShapes(const std::vector<Value>& args)
    {
        for (const Value& arg : args)
        {
            if (const auto* value = ast::as<const types::GenericType>(arg.get()))
            {
                for (int d = 0; d < value->getDims(); ++d)
                {
                    m_dims.push_back(value->getDimsArray()[d]);
                }
            }
        }
    }

    // Puts back each input's dimensions as they were; the first input (from
    // 1) that the gateway changed, 0 when none.
    int restore(const std::vector<Value>& args) const
    {
        int changed = 0;
        std::size_t at = 0;
        for (std::size_t k = 0; k < args.size(); ++k)
        {
            auto* value = ast::as<types::GenericType>(args[k].get());
            for (int d = 0; value != nullptr && d < value->getDims(); ++d, ++at)
            {
                if (value->getDimsArray()[d] != m_dims[at])
                {
                    value->getDimsArray()[d] = m_dims[at];
                    changed = changed != 0 ? changed : static_cast<int>(k) + 1;
                }
            }
        }
        return changed;
    }

private:
    SmallList<int, 8> m_dims;  // each input's, one after the other
};

// Everything an object gateway appended is the host's, an exception
// notwithstanding: each pointer gets one owner, and an input handed back
// stays shared with its variable, with the dimensions it had.
[[gnu::noinline]] CallResult callObject(const types::Function& function, const std::string& name,
                                        const std::vector<Value>& args, int nout)
{
    std::vector<types::InternalType*> in;
    in.reserve(args.size());
    for (const Value& arg : args)
    {
        in.push_back(arg.get());
    }
    std::vector<types::InternalType*> out;
    OwningFrame frame(name, args);
    const InputShapes shapes(args);
    types::Callable::ReturnValue status = types::Callable::Error;
    try
    {
        status = function.objectGateway()(in, nout, out);
    }
    catch (...)
    {
        for (types::InternalType* value : out)
        {
            frame.adopt(value);
        }
        shapes.restore(args);
        throw;
    }
    for (types::InternalType* value : out)
    {
        frame.adopt(value);
    }
    const int changed = shapes.restore(args);
    if (output::hasError())
    {
        return {};
    }
    if (changed != 0)
    {
        return failed(
            contractError(name, gettext_noop("%s: The gateway changed the dimensions of input argument #%d."), changed));
    }
    if (status != types::Callable::OK)
    {
        return gatewayFailed(name, status);
    }
    return frame.collect(
        nout,
        [&out](int output) {
            return static_cast<std::size_t>(output) <= out.size() ? out[static_cast<std::size_t>(output - 1)] : nullptr;
        },
        [&name](int output) {
            return contractError(name, gettext_noop("%s: The gateway gave no value for output %d."), output);
        });
}

CallResult dispatch(const types::Function& function, const std::string& name, const std::vector<Value>& args,
                    int nout, bool traced)
{
    switch (function.getInterface())
    {
    case types::Function::Interface::Stack:
        return callStack(function, name, args, nout, traced);
    case types::Function::Interface::Value:
        return callValue(function, name, args, nout);
    case types::Function::Interface::Object:
        break;
    }
    return callObject(function, name, args, nout);
}

// The host's number for an allocation that failed, as the stack interface
// reports one.
output::Error noMemory(const std::string& name)
{
    char text[512];
    std::snprintf(text, sizeof text, gettext("%s: No more memory.\n"), name.c_str());
    return output::Error{KAL_ERR_MEMORY, text};
}


// The error of a gateway that threw: format takes its name, then what the
// exception says (a format without that second %s leaves it out).
output::Error thrown(const char* format, const std::string& name, const char* what)
{
    const int length = std::snprintf(nullptr, 0, format, name.c_str(), what);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, name.c_str(), what);
    return output::Error{errors::ContractError, text};
}

// The call, with whatever it throws turned into its error.
CallResult guarded(const types::Function& function, const std::string& name, const std::vector<Value>& args, int nout,
                   bool traced)
{
    try
    {
        return dispatch(function, name, args, nout, traced);
    }
    catch (const std::bad_alloc&)  // a value or a list the gateway could not make
    {
        return failed(noMemory(name));
    }
    catch (const std::exception& error)
    {
        return failed(thrown(gettext("%s: The gateway threw an exception: %s\n"), name, error.what()));
    }
    catch (...)
    {
        return failed(thrown(gettext("%s: The gateway threw an exception: unknown exception\n"), name, ""));
    }
}

// An error reported during the call is its outcome, whatever it returned.
[[gnu::cold, gnu::noinline]] void takeReported(CallResult& result)
{
    if (std::optional<output::Error> reported = output::takeError())
    {
        result.outputs.clear();
        result.error = std::move(reported);
    }
}

// The call with the trace on or off, the switch read once per call: off,
// the call path carries no test of it.
template <bool traced>
CallResult run(const types::Function& function, const std::string& calledName, const std::vector<Value>& args,
               int nout)
{
    core::beginCall();
    if constexpr (traced)
    {
        traceCallBegins(function, calledName, args, nout);
    }
    CallResult result = guarded(function, calledName, args, nout, traced);
    core::endCall();
    if (output::hasError()) [[unlikely]]
    {
        takeReported(result);
    }
    if constexpr (traced)
    {
        traceCallEnds(result);
    }
    return result;
}

[[gnu::cold, gnu::noinline]] CallResult runTraced(const types::Function& function, const std::string& calledName,
                                                  const std::vector<Value>& args, int nout)
{
    return run<true>(function, calledName, args, nout);
}

}  // namespace

// One body: an untraced stack call's every step is inlined here, so that
// its path makes no call but the gateway's and the cold ones. The other
// interfaces' calls stay out of line, off its registers and its stack.
[[gnu::flatten]] CallResult invoke(const types::Function& function, const std::string& calledName,
                                   const std::vector<Value>& args, int nout)
{
    if (output::hasError()) [[unlikely]]  // nothing left over from before counts against this call
    {
        output::takeError();
    }
    if (trace::enabled()) [[unlikely]]  // a block begun is ended, one not begun is not
    {
        return runTraced(function, calledName, args, nout);
    }
    return run<false>(function, calledName, args, nout);
}

const char* interfaceName(types::Function::Interface interface)
{
    switch (interface)
    {
    case types::Function::Interface::Stack:
        return "stack";
    case types::Function::Interface::Value:
        return "value";
    case types::Function::Interface::Object:
        break;
    }
    return "object";
}

}  // namespace kal::api
