// What a toolbox call costs through kalorix, against the arithmetic alone:
// a call on a large matrix should cost what its gateway's loop costs, since
// arguments reach the gateway without a copy.
#include <benchmark/benchmark.h>

#include <sstream>
#include <vector>

#include "carith.h"
#include "interp/session.hxx"

namespace
{

constexpr int side = 1000;

// The baseline: multiplybypi over side x side doubles, into a new array.
void multiplyLoop(benchmark::State& state)
{
    std::vector<double> input(side * side, 1.5);
    for (auto _ : state)
    {
        std::vector<double> output(input.size());
        for (std::size_t k = 0; k < input.size(); ++k)
        {
            output[k] = multiplybypi(input[k]);
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(multiplyLoop);

// One statement run by a session with the toolbox loaded.
void statement(benchmark::State& state, const char* code)
{
    std::ostringstream out;
    std::ostringstream err;
    kal::interp::Session session(out, err);
    if (!session.runFile(TREVAK_TOOLBOX_DIR "/loader.kal") ||
        !session.run("x = ones(" + std::to_string(side) + ", " + std::to_string(side) + ");"))
    {
        state.SkipWithError(err.str().c_str());
        return;
    }
    for (auto _ : state)
    {
        if (!session.run(code))
        {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
}
BENCHMARK_CAPTURE(statement, c_multiplybypi, "y = c_multiplybypi(x);");
BENCHMARK_CAPTURE(statement, c_multiplybypi6, "y = c_multiplybypi6(x);");
BENCHMARK_CAPTURE(statement, cpp_multiplybypi, "y = cpp_multiplybypi(x);");
BENCHMARK_CAPTURE(statement, c_sum, "y = c_sum(3, 8);");
BENCHMARK_CAPTURE(statement, size_of_large_matrix, "y = size(x);");

}  // namespace

BENCHMARK_MAIN();
