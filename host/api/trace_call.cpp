#include "api/trace_call.hxx"

#include "core/trace.hxx"

namespace kal::api
{
namespace
{

std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

const char* interfaceName(types::Function::Interface interface)
{
    switch (interface)
    {
    case types::Function::Interface::Stack:
        return "stack interface";
    case types::Function::Interface::Value:
        return "value interface";
    case types::Function::Interface::Object:
        break;
    }
    // The gateway reads its values through their own member functions.
    return "object interface (value constructions traced; queries and element access are not)";
}

}  // namespace

void traceCallBegins(const types::Function& function, const std::string& name, const std::vector<Value>& args,
                     int nout)
{
    std::vector<const void*> inputs;
    for (const Value& arg : args)
    {
        inputs.push_back(arg.get());
    }
    trace::begin(name,
                 "call " + name + ": " + interfaceName(function.getInterface()) + ", " +
                     counted(args.size(), "input", "inputs") + ", " +
                     counted(static_cast<std::size_t>(nout > 0 ? nout : 0), "output", "outputs"),
                 inputs);
}

void traceCallEnds(const CallResult& result)
{
    if (!result.error)
    {
        trace::end(counted(result.outputs.size(), "result", "results"));
        return;
    }
    std::string message = result.error->message;
    if (!message.empty() && message.back() == '\n')
    {
        message.pop_back();
    }
    trace::end("error " + std::to_string(result.error->number) + ": " + message);
}

}  // namespace kal::api
