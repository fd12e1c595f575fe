// Element-wise gateways through a statement, against the loop each one must
// run at least: one multiplybypi call (or one doubling and one negation) per
// element into memory that is reused, plus the copy into the host where the
// stack interface makes one.
#include <cstring>
#include <vector>

#include "floors.h"
#include "workload.hxx"

namespace trevak::bench
{
namespace
{

void statement(benchmark::State& state, const char* code)
{
    const int n = static_cast<int>(state.range(0));
    ToolboxSession toolbox(state);
    if (!toolbox.ready())
    {
        return;
    }
    toolbox.session().setVariable("x", doubles(n));
    toolbox.session().setVariable("b", booleans(n));
    if (!toolbox.run(state, code))  // the first call takes the blocks the others reuse
    {
        return;
    }
    FaultCount faults(state);
    for (auto _ : state)
    {
        if (!toolbox.run(state, code))
        {
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void multiplyIntoScratchThenCopy(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> input(n, 1.5);
    Buffer<double> scratch(n);
    std::vector<double> output(n);
    FaultCount faults(state);
    for (auto _ : state)
    {
        multiplyEach(input.data(), scratch.data(), static_cast<int>(n));
        std::memcpy(output.data(), scratch.data(), n * sizeof(double));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void multiplyIntoOutput(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> input(n, 1.5);
    Buffer<double> output(n);
    FaultCount faults(state);
    for (auto _ : state)
    {
        multiplyEach(input.data(), output.data(), static_cast<int>(n));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// foo's two loops; with scratch, each result is then copied once more.
void doubleAndNegate(benchmark::State& state, bool scratch)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> numbers(n, 1.5);
    const std::vector<int> flags(n, 1);
    Buffer<double> doubled(n);
    Buffer<int> negated(n);
    std::vector<double> doubledCopy(scratch ? n : 0);
    std::vector<int> negatedCopy(scratch ? n : 0);
    FaultCount faults(state);
    for (auto _ : state)
    {
        doubleEach(numbers.data(), doubled.data(), static_cast<int>(n));
        negateEach(flags.data(), negated.data(), static_cast<int>(n));
        if (scratch)
        {
            std::memcpy(doubledCopy.data(), doubled.data(), n * sizeof(double));
            std::memcpy(negatedCopy.data(), negated.data(), n * sizeof(int));
        }
        benchmark::DoNotOptimize(doubled.data());
        benchmark::DoNotOptimize(negated.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

const bool registered = [] {
    auto add = [](const char* name, auto function, auto... with) {
        benchmark::RegisterBenchmark(name, function, with...)->Apply(elementCounts);
    };
    add("c_multiplybypi/call", statement, "y = c_multiplybypi(x);");
    add("c_multiplybypi/floor", multiplyIntoScratchThenCopy);
    add("c_multiplybypi6/call", statement, "y = c_multiplybypi6(x);");
    add("c_multiplybypi6/floor", multiplyIntoOutput);
    add("cpp_multiplybypi/call", statement, "y = cpp_multiplybypi(x);");
    add("cpp_multiplybypi/floor", multiplyIntoOutput);
    add("foo/call", statement, "[d, n] = foo(x, b);");
    add("foo/floor", doubleAndNegate, true);
    add("foo6/call", statement, "[d, n] = foo6(x, b);");
    add("foo6/floor", doubleAndNegate, false);
    add("cpp_foo/call", statement, "[d, n] = cpp_foo(x, b);");
    add("cpp_foo/floor", doubleAndNegate, false);
    return true;
}();

}  // namespace
}  // namespace trevak::bench
