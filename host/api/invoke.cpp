// One call of a registered function: the frame of its interface, the gateway,
// then the host's own checks of what came back.
#include "api/invoke.hxx"

#include <libintl.h>

#include <algorithm>
#include <cstdio>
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

CallResult callStack(const types::Function& function, const std::string& name, const std::vector<Value>& args,
                     int nout, bool traced)
{
    StackFrame frame(name, args, nout, traced);
    std::string writable = name;  // the gateway takes a char*: a copy, so that it cannot change ours
    function.stackGateway()(writable.data(), &frame);
    return frame.collect();  // should the gateway have reported an error, the report is the outcome (see invoke)
}

CallResult gatewayFailed(const std::string& name, int status)
{
    return failed(contractError(name, gettext_noop("%s: The gateway failed (status %d) without reporting an error."),
                                status));
}

CallResult callValue(const types::Function& function, const std::string& name, const std::vector<Value>& args,
                     int nout)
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
        m_dims.reserve(2 * args.size());  // two each, as a rule
        for (const Value& arg : args)
        {
            if (const auto* value = ast::as<const types::GenericType>(arg.get()))
            {
                const int* extents = value->getDimsArray();
                for (int d = 0, dims = value->getDims(); d < dims; ++d)
                {
                    m_dims.push_back(extents[d]);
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
            if (value == nullptr)
            {
                continue;
            }
            int* extents = value->getDimsArray();
            for (int d = 0, dims = value->getDims(); d < dims; ++d, ++at)
            {
                if (extents[d] != m_dims[at])
                {
                    extents[d] = m_dims[at];
                    changed = changed != 0 ? changed : static_cast<int>(k) + 1;
                }
            }
        }
        return changed;
    }

private:
    std::vector<int> m_dims;  // each input's, one after the other
};

// Whether the value's dimensions, none negative, multiply to its element
// count: an object gateway can write a value's dimensions, and every reader
// of a shape trusts them.
bool shapeHolds(const types::InternalType& value)
{
    const auto* generic = ast::as<const types::GenericType>(&value);
    if (generic == nullptr)
    {
        return true;  // no shape to read
    }
    constexpr long long beyond = 1LL << 32;  // more than any count: a product held there cannot overflow
    long long count = 1;
    const int dims = generic->getDims();
    const int* extents = generic->getDimsArray();
    for (int d = 0; d < dims; ++d)
    {
        const int extent = extents[d];
        if (extent < 0)
        {
            return false;
        }
        count = std::min(count * extent, beyond);
    }
    return count == generic->getSize();
}

// The error of an output whose shape does not hold.
std::optional<output::Error> badShape(const std::string& name, const types::InternalType& value, int output)
{
    if (shapeHolds(value))
    {
        return std::nullopt;
    }
    return contractError(name,
                         gettext_noop("%s: The gateway gave a value whose dimensions do not match its element count "
                                      "for output %d."),
                         output);
}

// Everything an object gateway appended is the host's, an exception
// notwithstanding: each pointer gets one owner, and an input handed back
// stays shared with its variable, with the dimensions it had.
CallResult callObject(const types::Function& function, const std::string& name, const std::vector<Value>& args,
                      int nout)
{
    std::vector<types::InternalType*> in;
    in.reserve(args.size());
    for (const Value& arg : args)
    {
        in.push_back(arg.get());
    }
    std::vector<types::InternalType*> out;
    out.reserve(static_cast<std::size_t>(nout > 0 ? nout : 1));  // one block for what the gateway appends, as a rule
    OwningFrame frame(name, args, nout);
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
        },
        [&name](const types::InternalType& value, int output) { return badShape(name, value, output); });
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
void takeReported(CallResult& result)
{
    if (std::optional<output::Error> reported = output::takeError())
    {
        result.outputs.clear();
        result.error = std::move(reported);
    }
}

}  // namespace

CallResult invoke(const types::Function& function, const std::string& calledName, const std::vector<Value>& args,
                  int nout)
{
    if (output::hasError())  // nothing left over from before counts against this call
    {
        output::takeError();
    }
    const bool traced = trace::enabled();  // read once: a block begun is ended, one not begun is not
    core::beginCall();
    if (traced)
    {
        traceCallBegins(function, calledName, args, nout);
    }
    CallResult result = guarded(function, calledName, args, nout, traced);
    core::endCall();
    if (output::hasError())
    {
        takeReported(result);
    }
    if (traced)
    {
        traceCallEnds(result);
    }
    return result;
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
