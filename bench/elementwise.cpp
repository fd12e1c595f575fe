// Element-wise gateways through a statement, against the loop each one must
// run at least: one multiplybypi call (or one doubling and one negation) per
// element, reading the same values and writing the same kind of storage as
// the gateway, into memory that is reused, plus the copy into the host where
// the stack interface makes one.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "floors.h"
#include "interp/freed_memory.hxx"
#include "types.hxx"
#include "workload.hxx"

namespace trevak::bench
{
namespace
{

// At largeCount elements the session runs the other large statements in
// turn with the one measured, as a session working on values that large
// does: each leaves free blocks of other sizes than the next one takes, and
// what the next call takes must stay kept all the same.
std::vector<std::string> othersInTurn(const char* code, int n)
{
    std::vector<std::string> others;
    for (const char* other : {"y = c_multiplybypi(x);", "[d, n] = foo6(x, b);", "[d, n] = foo(x, b);"})
    {
        if (n == largeCount && std::string_view(other) != code)
        {
            others.emplace_back(other);
        }
    }
    return others;
}

void statement(benchmark::State& state, const char* code)
{
    const int n = static_cast<int>(state.range(0));
    ToolboxSession toolbox(state);
    if (!toolbox.ready())
    {
        return;
    }
    toolbox.holdInputs(n);
    toolbox.measure(state, code, othersInTurn(code, n));
    state.SetItemsProcessed(state.iterations() * n);
}

// The same with the whole session, its values made and the measuring loop on
// a thread of its own, as a program running sessions on several threads has
// them: the allocator serves such a thread from other memory than the main
// thread's, which is given back as the thread ends, since no session on
// another thread would give it back.
void statementOnWorkerThread(benchmark::State& state, const char* code)
{
    std::thread([&] {
        statement(state, code);
        kal::interp::giveBackFreedMemory();
    }).join();
}

// Storage taken with malloc, as the stack gateways take their scratch.
template <typename T>
struct Scratch
{
    explicit Scratch(int n)
        : elements(static_cast<T*>(std::malloc(static_cast<std::size_t>(n) * sizeof(T))), &std::free)
    {
        if (!elements)
        {
            throw std::bad_alloc();
        }
    }
    std::unique_ptr<T, decltype(&std::free)> elements;
};

// Runs loop once before measuring, so that every page it writes is in place,
// then measures it.
template <typename Loop>
void measure(benchmark::State& state, Loop loop)
{
    loop();
    FaultCount faults(state);
    for (auto _ : state)
    {
        loop();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The host's values of the statement benchmark: the inputs x and b, and
// results of the same sizes, written in place call after call.
struct Values
{
    explicit Values(int count)
        : n(count), x(doubles(n)), b(booleans(n)), d(std::make_shared<types::Double>(1, n)),
          negated(std::make_shared<types::Bool>(1, n))
    {
    }
    const double* numbers() const { return static_cast<types::Double&>(*x).get(); }
    const int* flags() const { return static_cast<types::Bool&>(*b).get(); }

    int n;
    kal::api::Value x;
    kal::api::Value b;
    std::shared_ptr<types::Double> d;
    std::shared_ptr<types::Bool> negated;
};

// The multiply-by-pi floors take their loop at one of its placements
// (floors.h); each placement is measured, and the fastest counts.
void multiplyIntoScratchThenCopy(benchmark::State& state, MultiplyLoop multiplyEach)
{
    const Values values(static_cast<int>(state.range(0)));
    const Scratch<double> scratch(values.n);
    measure(state, [&] {
        multiplyEach(values.numbers(), scratch.elements.get(), values.n);
        std::memcpy(values.d->get(), scratch.elements.get(), static_cast<std::size_t>(values.n) * sizeof(double));
    });
}

// The same with the storage taken as the gateway takes it: scratch from
// malloc and a new host value each call, the one before released after it.
// Whichever of the two runs faster is the floor.
void multiplyIntoScratchThenCopyTakenEachCall(benchmark::State& state, MultiplyLoop multiplyEach)
{
    const Values values(static_cast<int>(state.range(0)));
    std::shared_ptr<types::Double> held;
    measure(state, [&] {
        const Scratch<double> scratch(values.n);
        multiplyEach(values.numbers(), scratch.elements.get(), values.n);
        auto product = std::make_shared<types::Double>(1, values.n);
        std::memcpy(product->get(), scratch.elements.get(), static_cast<std::size_t>(values.n) * sizeof(double));
        held = std::move(product);
    });
}

void multiplyIntoOutput(benchmark::State& state, MultiplyLoop multiplyEach)
{
    const Values values(static_cast<int>(state.range(0)));
    measure(state, [&] { multiplyEach(values.numbers(), values.d->get(), values.n); });
}

void doubleAndNegateIntoScratchThenCopy(benchmark::State& state)
{
    const Values values(static_cast<int>(state.range(0)));
    const Scratch<double> doubled(values.n);
    const Scratch<int> negated(values.n);
    const auto n = static_cast<std::size_t>(values.n);
    measure(state, [&] {
        doubleEach(values.numbers(), doubled.elements.get(), values.n);
        negateEach(values.flags(), negated.elements.get(), values.n);
        std::memcpy(values.d->get(), doubled.elements.get(), n * sizeof(double));
        std::memcpy(values.negated->get(), negated.elements.get(), n * sizeof(int));
    });
}

void doubleAndNegateIntoOutput(benchmark::State& state)
{
    const Values values(static_cast<int>(state.range(0)));
    measure(state, [&] {
        doubleEach(values.numbers(), values.d->get(), values.n);
        negateEach(values.flags(), values.negated->get(), values.n);
    });
}

// One way of a row's floor, "row/floor", or one of several, "row/floor:variant",
// of which the fastest counts.
struct Floor
{
    std::string variant;  // empty where the row has one way
    std::function<void(benchmark::State&)> measure;
    bool byFastest = false;
};

// A multiply-by-pi floor, one way or several, at each placement of its loop.
// How fast its call per element runs is drawn anew each time the loop is
// learnt, at each placement: it counts by its fastest repetition
// ("fastest"), not its median.
struct MultiplyWay
{
    std::string name;  // empty where the row has one way
    void (*measure)(benchmark::State&, MultiplyLoop);
};

std::vector<Floor> atEachPlacement(std::initializer_list<MultiplyWay> ways)
{
    std::vector<Floor> floors;
    for (const MultiplyWay& way : ways)
    {
        for (int k = 0; k < multiplyPlacements; ++k)
        {
            const std::string placement = "placement " + std::to_string(k + 1);
            floors.push_back({way.name.empty() ? placement : way.name + ", " + placement,
                              [measure = way.measure, loop = multiplyEachPlaced[k]](benchmark::State& state) {
                                  measure(state, loop);
                              },
                              true});
        }
    }
    return floors;
}

const bool registered = [] {
    struct Workload
    {
        const char* name;
        const char* code;
        std::vector<Floor> floors;
    };
    const Workload workloads[] = {
        {"c_multiplybypi", "y = c_multiplybypi(x);",
         atEachPlacement({{"reused", multiplyIntoScratchThenCopy},
                          {"taken each call", multiplyIntoScratchThenCopyTakenEachCall}})},
        {"c_multiplybypi6", "y = c_multiplybypi6(x);", atEachPlacement({{"", multiplyIntoOutput}})},
        {"cpp_multiplybypi", "y = cpp_multiplybypi(x);", atEachPlacement({{"", multiplyIntoOutput}})},
        {"foo", "[d, n] = foo(x, b);", {{"", doubleAndNegateIntoScratchThenCopy}}},
        {"foo6", "[d, n] = foo6(x, b);", {{"", doubleAndNegateIntoOutput}}},
        {"cpp_foo", "[d, n] = cpp_foo(x, b);", {{"", doubleAndNegateIntoOutput}}},
    };
    for (const Workload& workload : workloads)
    {
        const std::string name = workload.name;
        benchmark::RegisterBenchmark((name + "/call").c_str(), statement, workload.code)->Apply(elementCounts);
        for (const Floor& floor : workload.floors)
        {
            const std::string role = floor.variant.empty() ? "/floor" : "/floor:" + floor.variant;
            auto* benchmark = benchmark::RegisterBenchmark((name + role).c_str(), floor.measure);
            benchmark->Apply(elementCounts);
            if (floor.byFastest)
            {
                benchmark->ComputeStatistics("fastest", [](const std::vector<double>& times) {
                    return *std::min_element(times.begin(), times.end());
                });
            }
        }
        // Its floor is the statement on the main thread (see ratio_table.cpp).
        benchmark::RegisterBenchmark((name + " on a worker thread/call").c_str(), statementOnWorkerThread, workload.code)
            ->Apply(elementCounts);
    }
    return true;
}();

}  // namespace
}  // namespace trevak::bench
