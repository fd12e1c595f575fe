// One call of a registered function: the frame of its interface, the gateway,
// then the host's own checks of what came back.
#include "api/invoke.hxx"

#include <libintl.h>

#include <cstdio>
#include <new>

#include "api/frames.hxx"
#include "api/trace_call.hxx"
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
                     int nout)
{
    StackFrame frame(name, args, nout);
    std::string fname = name;  // the gateway takes a char*: give it a copy it may not change ours through
    function.stackGateway()(fname.data(), &frame);
    if (output::hasError())
    {
        return {};
    }
    return frame.collect();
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

// Everything an object gateway appended is the host's, an exception
// notwithstanding: each pointer gets one owner, and an input handed back
// stays shared with its variable.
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
    CallFrame frame(name, args);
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
        throw;
    }
    for (types::InternalType* value : out)
    {
        frame.adopt(value);
    }
    if (output::hasError())
    {
        return {};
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
                    int nout)
{
    switch (function.getInterface())
    {
    case types::Function::Interface::Stack:
        return callStack(function, name, args, nout);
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

std::string exceptionMessage(const std::string& name, const char* what)
{
    std::string text = name + ": ";
    text += gettext("The gateway threw an exception: ");
    text += what;
    return text + "\n";
}

}  // namespace

CallResult invoke(const types::Function& function, const std::string& calledName, const std::vector<Value>& args,
                  int nout)
{
    output::takeError();  // nothing left over from before counts against this call
    core::beginCall();
    const bool traced = trace::enabled();  // a block begun is ended, one not begun is not
    if (traced) [[unlikely]] traceCallBegins(function, calledName, args, nout);
    CallResult result;
    try
    {
        result = dispatch(function, calledName, args, nout);
    }
    catch (const std::bad_alloc&)  // a value or a list the gateway could not make
    {
        result = failed(noMemory(calledName));
    }
    catch (const std::exception& error)
    {
        result = failed(output::Error{errors::ContractError, exceptionMessage(calledName, error.what())});
    }
    catch (...)
    {
        result = failed(output::Error{errors::ContractError, exceptionMessage(calledName, gettext("unknown exception"))});
    }
    core::endCall();
    if (std::optional<output::Error> reported = output::takeError())
    {
        result.outputs.clear();
        result.error = std::move(reported);
    }
    if (traced) [[unlikely]] traceCallEnds(result);
    return result;
}

}  // namespace kal::api
