// Element-wise gateways through a statement, against the loop each one must
// run at least: one multiplybypi call (or one doubling and one negation) per
// element, reading the same values and writing the same kind of storage as
// the gateway, into memory that is reused, plus the copy into the host where
// the stack interface makes one.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <lua.hpp>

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
    toolbox.session().setVariable("x", doubles(n));
    toolbox.session().setVariable("b", booleans(n));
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

void multiplyIntoScratchThenCopy(benchmark::State& state)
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
void multiplyIntoScratchThenCopyTakenEachCall(benchmark::State& state)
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

void multiplyIntoOutput(benchmark::State& state)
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

// foo6's work as a Lua C function: two new full userdata, the two loops.
int luaFoo6(lua_State* lua)
{
    const auto* x = static_cast<const double*>(lua_touserdata(lua, 1));
    const auto* b = static_cast<const int*>(lua_touserdata(lua, 2));
    const auto bytes = lua_rawlen(lua, 1);
    const auto n = static_cast<int>(bytes / sizeof(double));
    if (x == nullptr || b == nullptr || lua_rawlen(lua, 2) != static_cast<std::size_t>(n) * sizeof(int))
    {
        return luaL_error(lua, "foo6: a double and a boolean block of one size expected");
    }
    auto* doubled = static_cast<double*>(lua_newuserdatauv(lua, bytes, 0));
    auto* negated = static_cast<int*>(lua_newuserdatauv(lua, static_cast<std::size_t>(n) * sizeof(int), 0));
    doubleEach(x, doubled, n);
    negateEach(b, negated, n);
    return 2;
}

// The peer host on foo6's statement: Lua 5.4 compiling and running
// "d, n = foo6(x, b)" each time, as a session reads its statement each time.
void luaStatement(benchmark::State& state)
{
    const Values values(static_cast<int>(state.range(0)));
    lua_State* lua = luaL_newstate();
    lua_register(lua, "foo6", luaFoo6);
    const auto n = static_cast<std::size_t>(values.n);
    std::memcpy(lua_newuserdatauv(lua, n * sizeof(double), 0), values.numbers(), n * sizeof(double));
    lua_setglobal(lua, "x");
    std::memcpy(lua_newuserdatauv(lua, n * sizeof(int), 0), values.flags(), n * sizeof(int));
    lua_setglobal(lua, "b");
    constexpr std::string_view code = "d, n = foo6(x, b)";
    for (auto _ : state)
    {
        if (luaL_loadbuffer(lua, code.data(), code.size(), "=statement") != LUA_OK || lua_pcall(lua, 0, 0, 0) != LUA_OK)
        {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
    }
    lua_close(lua);
}

const bool registered = [] {
    using Floor = void (*)(benchmark::State&);
    struct Workload
    {
        const char* name;
        const char* code;
        Floor floor;
        Floor otherFloor = nullptr;  // another way of the same work; the faster counts
    };
    const Workload workloads[] = {
        {"c_multiplybypi", "y = c_multiplybypi(x);", multiplyIntoScratchThenCopy,
         multiplyIntoScratchThenCopyTakenEachCall},
        {"c_multiplybypi6", "y = c_multiplybypi6(x);", multiplyIntoOutput},
        {"cpp_multiplybypi", "y = cpp_multiplybypi(x);", multiplyIntoOutput},
        {"foo", "[d, n] = foo(x, b);", doubleAndNegateIntoScratchThenCopy},
        {"foo6", "[d, n] = foo6(x, b);", doubleAndNegateIntoOutput},
        {"cpp_foo", "[d, n] = cpp_foo(x, b);", doubleAndNegateIntoOutput},
    };
    for (const Workload& workload : workloads)
    {
        const std::string name = workload.name;
        benchmark::RegisterBenchmark((name + "/call").c_str(), statement, workload.code)->Apply(elementCounts);
        if (workload.otherFloor == nullptr)
        {
            benchmark::RegisterBenchmark((name + "/floor").c_str(), workload.floor)->Apply(elementCounts);
        }
        else
        {
            benchmark::RegisterBenchmark((name + "/floor:reused").c_str(), workload.floor)->Apply(elementCounts);
            benchmark::RegisterBenchmark((name + "/floor:taken each call").c_str(), workload.otherFloor)
                ->Apply(elementCounts);
        }
        // Its floor is the statement on the main thread (see ratio_table.cpp).
        benchmark::RegisterBenchmark((name + " on a worker thread/call").c_str(), statementOnWorkerThread, workload.code)
            ->Apply(elementCounts);
    }
    constexpr int fixedCostWeighsMost = 1000;
    benchmark::RegisterBenchmark("foo6 against Lua 5.4/call", statement, "[d, n] = foo6(x, b);")
        ->Arg(fixedCostWeighsMost);
    benchmark::RegisterBenchmark("foo6 against Lua 5.4/floor", luaStatement)->Arg(fixedCostWeighsMost);
    return true;
}();

}  // namespace
}  // namespace trevak::bench
