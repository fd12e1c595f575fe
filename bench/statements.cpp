// The statement path against Lua 5.4 on the same work: one prepared call,
// foo6's statement alone and as the lines of a script, whole scripts run as
// processes, and reading a long matrix literal.
#include <alloca.h>
#include <locale.h>

#include <lua.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "api/invoke.hxx"
#include "context.hxx"
#include "floors.h"
#include "lua_functions.h"
#include "types.hxx"
#include "workload.hxx"

namespace trevak::bench
{
namespace
{

// ---- one prepared call ----------------------------------------------------------

// Each run of a benchmark of one short call moves the stack down by another
// multiple of 16 bytes, up to a page, through the same sequence for the call
// and for its floor: how fast such a call runs depends on where the stack
// lies against the other data it touches (the same build ran at 1x to 3x its
// floor from one process to the next), so its row is the median of many
// runs over many layouts rather than one layout drawn by chance.
template <void (*Loop)(benchmark::State&)>
void withStackMoved(benchmark::State& state)
{
    static unsigned runs = 0;
    const std::size_t shift = 16 * ((runs++ * 97) % 256);  // 97 and 256 share no factor: every offset comes in turn
    void* room = alloca(shift + 16);
    benchmark::DoNotOptimize(room);
    Loop(state);
}

[[gnu::noinline]] void preparedCall(benchmark::State& state)
{
    ToolboxSession toolbox(state);
    if (!toolbox.ready())
    {
        return;
    }
    symbol::Context::Lookup lookup(L"c_sum");
    if (lookup.get() == nullptr)
    {
        state.SkipWithError("c_sum is not registered");
        return;
    }
    auto three = doubles(1);
    auto eight = doubles(1);
    static_cast<types::Double&>(*three).get()[0] = 3;
    static_cast<types::Double&>(*eight).get()[0] = 8;
    const std::vector<kal::api::Value> args{three, eight};
    const std::string name = "c_sum";
    for (auto _ : state)
    {
        // The registry lookup, as every call of a session makes it.
        const types::Function* function = lookup.get();
        kal::api::CallResult result = kal::api::invoke(*function, name, args, 1);
        benchmark::DoNotOptimize(result.outputs.data());
    }
}

[[gnu::noinline]] void luaCall(benchmark::State& state)
{
    lua_State* lua = luaL_newstate();
    for (auto _ : state)
    {
        lua_pushcfunction(lua, luaSum);
        lua_pushnumber(lua, 3);
        lua_pushnumber(lua, 8);
        lua_call(lua, 2, 1);
        benchmark::DoNotOptimize(lua_tonumber(lua, -1));
        lua_pop(lua, 1);
    }
    lua_close(lua);
}

// ---- foo6's statement at 1e3 elements, alone and as a script's lines -----------

constexpr int fixedCostWeighsMost = 1000;  // elements
constexpr int foo6ScriptLines = 10000;

std::string lines(std::string_view line, int count)
{
    std::string text;
    text.reserve((line.size() + 1) * static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
    {
        text.append(line).push_back('\n');
    }
    return text;
}

constexpr std::string_view foo6Line = "[d, n] = foo6(x, b);";

// code, lineCount lines of foo6's statement, as a session runs it, with x
// and b of n elements.
void foo6Statement(benchmark::State& state, const std::string& code, int lineCount)
{
    const int n = static_cast<int>(state.range(0));
    ToolboxSession toolbox(state);
    if (!toolbox.ready())
    {
        return;
    }
    toolbox.holdInputs(n);
    toolbox.measure(state, code);
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// The peer host with foo6 as a C function doing the gateway's work and
// checks (openFoo6), and the inputs x and b of n elements, made as the
// session's are.
class LuaFoo6
{
public:
    explicit LuaFoo6(int n) : m_lua(luaL_newstate())
    {
        if (m_lua == nullptr)
        {
            throw std::bad_alloc();
        }
        openFoo6(m_lua);
        pushDoubles(m_lua, static_cast<types::Double&>(*doubles(n)).get(), 1, n);
        lua_setglobal(m_lua, "x");
        pushBooleans(m_lua, static_cast<types::Bool&>(*booleans(n)).get(), 1, n);
        lua_setglobal(m_lua, "b");
    }
    ~LuaFoo6() { lua_close(m_lua); }
    LuaFoo6(const LuaFoo6&) = delete;
    LuaFoo6& operator=(const LuaFoo6&) = delete;

    // Compiles code into a function left on the stack; false after skipping
    // the benchmark with Lua's error.
    bool load(benchmark::State& state, const std::string& code)
    {
        return succeeded(state, luaL_loadbuffer(m_lua, code.data(), code.size(), "=statement"));
    }
    // Runs the function on the stack, which it takes.
    bool run(benchmark::State& state) { return succeeded(state, lua_pcall(m_lua, 0, 0, 0)); }
    // The same, the function staying on the stack.
    bool runAgain(benchmark::State& state)
    {
        lua_pushvalue(m_lua, -1);
        return run(state);
    }

private:
    bool succeeded(benchmark::State& state, int status)
    {
        if (status != LUA_OK)
        {
            state.SkipWithError(lua_tostring(m_lua, -1));
        }
        return status == LUA_OK;
    }

    lua_State* m_lua;
};

constexpr std::string_view luaFoo6Line = "d, n = foo6(x, b)";

// Lua compiling code and running it, lineCount lines, each time. Each of the
// peer host's loops runs its step once before it is measured.
[[gnu::noinline]] void luaEachTime(benchmark::State& state, const std::string& code, int lineCount)
{
    LuaFoo6 lua(static_cast<int>(state.range(0)));
    const auto step = [&] { return lua.load(state, code) && lua.run(state); };
    if (!step())
    {
        return;
    }
    for (auto _ : state)
    {
        if (!step())
        {
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * lineCount);
}

// Lua running the statement compiled once.
[[gnu::noinline]] void luaCompiledOnce(benchmark::State& state)
{
    LuaFoo6 lua(static_cast<int>(state.range(0)));
    if (!lua.load(state, std::string(luaFoo6Line)) || !lua.runAgain(state))
    {
        return;
    }
    for (auto _ : state)
    {
        if (!lua.runAgain(state))
        {
            break;
        }
    }
}

// ---- whole scripts --------------------------------------------------------------

constexpr int scriptLines = 1000000;

std::string writeScript(const std::string& name, const std::string& line)
{
    const std::string path = std::string(TREVAK_BUILD_DIR "/bench/") + name;
    std::ofstream out(path, std::ios::binary);
    out << lines(line, scriptLines);
    return path;
}

// The best of five runs; the process's peak memory the counter
// "max_rss_mib" (see peakMemory).
void script(benchmark::State& state, std::vector<std::string> argv)
{
    bestOfProcesses(state, argv, 5);
    if (state.error_occurred())
    {
        return;
    }
    const long peak = peakMemory(argv);
    if (peak < 0)
    {
        state.SkipWithError(("failed: " + argv[0] + " " + argv.back() + " for its peak memory").c_str());
        return;
    }
    state.counters["max_rss_mib"] = static_cast<double>(peak) / 1024;
    state.SetItemsProcessed(state.iterations() * scriptLines);
}

// Registers a script row: kalorix running lines of kalorixLine, against Lua
// embedded in a program of its own running lines of luaLine.
void registerScript(const std::string& row, const std::string& file, const std::string& kalorixLine,
                    const std::string& luaLine)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"/call", {TREVAK_BUILD_DIR "/bin/kalorix", writeScript(file + ".kal", kalorixLine)}},
        {"/floor", {EMBEDDED_LUA, writeScript(file + ".lua", luaLine)}},
    };
    for (const auto& [role, argv] : runs)
    {
        benchmark::RegisterBenchmark((row + role).c_str(), script, argv)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

// ---- a long matrix literal ------------------------------------------------------

constexpr int literalNumbers = 1000000;

// Numbers of up to 5 digits, as people type them, each followed by a blank.
std::string typedNumbers()
{
    std::string text;
    for (int k = 0; k < literalNumbers; ++k)
    {
        text += std::to_string(k % 1000) + "." + std::to_string(k % 97) + " ";
    }
    return text;
}

// Numbers as a program writes doubles out in full: the shortest text that
// reads back as the same double (std::to_chars), here of random doubles in
// [0, 1) whose shortest text has 17 significant digits, the most a double
// needs; each followed by a blank.
std::string writtenNumbers()
{
    std::mt19937_64 random(27);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::string text;
    for (int count = 0; count < literalNumbers;)
    {
        char number[32];
        const char* const end = std::to_chars(number, number + sizeof number, uniform(random)).ptr;
        const std::string_view written(number, static_cast<std::size_t>(end - number));
        // Its digits before any exponent, from the first that is not 0.
        const std::string_view digits = written.substr(0, written.find('e'));
        const std::string_view significant = digits.substr(std::min(digits.find_first_of("123456789"), digits.size()));
        if (std::count_if(significant.begin(), significant.end(), [](char c) { return c != '.'; }) == 17)
        {
            text.append(written).push_back(' ');
            ++count;
        }
    }
    return text;
}

// The literal "x = [text];", checked to read every number as from_chars does
// (exactly), after it is measured.
void matrixLiteral(benchmark::State& state, std::string (*numbers)())
{
    ToolboxSession toolbox(state);
    const std::string text = numbers();
    toolbox.measure(state, "x = [" + text + "];");
    state.SetItemsProcessed(state.iterations() * literalNumbers);
    const kal::api::Value x = toolbox.session().variable("x");
    if (x == nullptr || !x->isDouble() || static_cast<types::Double&>(*x).getSize() != literalNumbers)
    {
        return;  // the statement failed: skipped with its error
    }
    const double* read = static_cast<types::Double&>(*x).get();
    const char* number = text.data();
    for (int k = 0; k < literalNumbers; ++k)
    {
        double exact = 0;
        const char* const end = std::from_chars(number, text.data() + text.size(), exact).ptr;
        if (read[k] != exact)
        {
            state.SkipWithError(("the literal read " + std::string(number, end) + " as another double").c_str());
            return;
        }
        number = end + 1;  // after the blank
    }
}

// The lexer's own exact method over the same text, a plain loop.
void exactLoop(benchmark::State& state)
{
    const std::string text = typedNumbers();
    std::vector<double> values(literalNumbers);
    for (auto _ : state)
    {
        readNumbers(text.c_str(), values.data(), literalNumbers);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * literalNumbers);
}

// An exact conversion of numbers of any length over the same text, number
// after number, each read up to the blank that ends it.
template <typename Read>
void conversionLoop(benchmark::State& state, Read read)
{
    const std::string text = writtenNumbers();
    std::vector<double> values(literalNumbers);
    for (auto _ : state)
    {
        const char* at = text.c_str();
        for (double& value : values)
        {
            at = read(at, text.c_str() + text.size(), value) + 1;  // and the blank
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * literalNumbers);
}

void fromCharsLoop(benchmark::State& state)
{
    conversionLoop(state, [](const char* at, const char* end, double& value) {
        return std::from_chars(at, end, value).ptr;
    });
}

void strtodLoop(benchmark::State& state)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    conversionLoop(state, [](const char* at, const char*, double& value) {
        char* end = nullptr;
        value = strtod_l(at, &end, c);
        return static_cast<const char*>(end);
    });
}

const bool registered = [] {
    constexpr int layouts = 16;  // runs, each with the stack elsewhere
    benchmark::RegisterBenchmark("c_sum prepared/call", withStackMoved<preparedCall>)->Repetitions(layouts);
    benchmark::RegisterBenchmark("c_sum prepared/floor", withStackMoved<luaCall>)->Repetitions(layouts);
    const std::string foo6Alone(foo6Line);
    benchmark::RegisterBenchmark("foo6 against Lua 5.4/call", foo6Statement, foo6Alone, 1)->Arg(fixedCostWeighsMost);
    benchmark::RegisterBenchmark("foo6 against Lua 5.4/floor", luaEachTime, std::string(luaFoo6Line), 1)
        ->Arg(fixedCostWeighsMost);
    benchmark::RegisterBenchmark("foo6 against Lua 5.4 compiled once/call", foo6Statement, foo6Alone, 1)
        ->Arg(fixedCostWeighsMost);
    benchmark::RegisterBenchmark("foo6 against Lua 5.4 compiled once/floor", luaCompiledOnce)
        ->Arg(fixedCostWeighsMost);
    benchmark::RegisterBenchmark("foo6 in a script of 10000 lines/call", foo6Statement,
                                 lines(foo6Line, foo6ScriptLines), foo6ScriptLines)
        ->Arg(fixedCostWeighsMost)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("foo6 in a script of 10000 lines/floor", luaEachTime,
                                 lines(luaFoo6Line, foo6ScriptLines), foo6ScriptLines)
        ->Arg(fixedCostWeighsMost)
        ->Unit(benchmark::kMillisecond);
    registerScript("script of 1000000 lines", "c_sum", "y = c_sum(3, 8);", "y = c_sum(3, 8)");
    // Each line shows its result: written in blocks all the same, the
    // floor's through io.write, which flushes no more than kalorix does.
    registerScript("script of 1000000 lines shown", "c_sum_shown", "c_sum(3, 8)",
                   "io.write(\"ans = \", c_sum(3, 8), \"\\n\")");
    benchmark::RegisterBenchmark("matrix literal/call", matrixLiteral, typedNumbers)
        ->Arg(literalNumbers)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("matrix literal/floor", exactLoop)->Arg(literalNumbers)->Unit(benchmark::kMillisecond);
    // Numbers of 17 digits, which the lexer's exact method does not take:
    // against the exact conversions there are, the fastest counting.
    benchmark::RegisterBenchmark("matrix literal, 17 digits/call", matrixLiteral, writtenNumbers)
        ->Arg(literalNumbers)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("matrix literal, 17 digits/floor:from_chars", fromCharsLoop)
        ->Arg(literalNumbers)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("matrix literal, 17 digits/floor:strtod", strtodLoop)
        ->Arg(literalNumbers)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
}  // namespace trevak::bench
