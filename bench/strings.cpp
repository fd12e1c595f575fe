// cpp_find on a long text that does not hold the pattern, against the one
// copy into a reused buffer and the search that the gateway needs.
#include <cstring>
#include <string>

#include "types.hxx"
#include "workload.hxx"

namespace trevak::bench
{
namespace
{

constexpr int textBytes = 32 << 20;
const char pattern[] = "42";

std::string text()
{
    const std::string words = "the quick brown fox jumps over the lazy dog ";
    std::string bytes;
    bytes.reserve(textBytes);
    while (bytes.size() < textBytes)
    {
        bytes += words;
    }
    bytes.resize(textBytes);
    return bytes;
}

void findCall(benchmark::State& state)
{
    ToolboxSession toolbox(state);
    if (!toolbox.ready())
    {
        return;
    }
    auto value = std::make_shared<types::String>(1, 1);
    value->get()[0] = text();
    toolbox.session().setVariable("text", value);
    toolbox.measure(state, std::string("y = cpp_find(text, \"") + pattern + "\");");
    state.SetBytesProcessed(state.iterations() * textBytes);
}

void copyAndSearch(benchmark::State& state)
{
    const std::string source = text();
    std::string buffer(source.size() + 1, '\0');
    FaultCount faults(state);
    for (auto _ : state)
    {
        std::memcpy(buffer.data(), source.c_str(), source.size() + 1);
        const void* found = memmem(buffer.data(), std::strlen(buffer.data()), pattern, std::strlen(pattern));
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * textBytes);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("cpp_find/call", findCall)->Arg(textBytes);
    benchmark::RegisterBenchmark("cpp_find/floor", copyAndSearch)->Arg(textBytes);
    return true;
}();

}  // namespace
}  // namespace trevak::bench
