/*
 * Builds the opening and closing texts of one gateway call's trace block. traceCallBegins passes
 * trace::begin a summary of the name, interface and counts, with the input addresses.
 * traceCallEnds reads the CallResult and closes the block either with the result count and
 * addresses or with the error's number and message.
 */
#include "api/trace_call.hxx"

#include "core/trace.hxx"

namespace kal::api
{
namespace
{

std::string interfaceSeen(types::Function::Interface interface)
{
    // An object gateway reads its values through their own member functions.
    return std::string(interfaceName(interface)) +
           (interface == types::Function::Interface::Object
                ? " interface (value constructions traced; queries and element access are not)"
                : " interface");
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
    // A negative nout is counted as 0 outputs.
    trace::begin(name,
                 "call " + name + ": " + interfaceSeen(function.getInterface()) + ", " +
                     trace::counted(static_cast<long long>(args.size()), "input", "inputs") + ", " +
                     trace::counted(nout > 0 ? nout : 0, "output", "outputs"),
                 inputs);
}

void traceCallEnds(const CallResult& result)
{
    if (!result.error)
    {
        std::vector<const void*> results;  // the host's now, not outstanding
        for (const Value& output : result.outputs)
        {
            results.push_back(output.get());
        }
        trace::end(trace::counted(static_cast<long long>(result.outputs.size()), "result", "results"), results);
        return;
    }
    // A copy, so that trimming leaves the message in the result as it was.
    std::string message = result.error->message;
    // Drops one trailing newline, so "bad\n" ends the line as "bad". The empty test comes first
    // because back() needs at least one character.
    if (!message.empty() && message.back() == '\n')
    {
        message.pop_back();
    }
    trace::end("error " + std::to_string(result.error->number) + ": " + message);
}

}  // namespace kal::api
