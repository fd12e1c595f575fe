// cpp_find over 32 MiB of text, the pattern standing at its very end,
// against the copies the gateway makes (the text and the pattern into
// buffers of their own) and the fastest exact search of the pattern in the
// copy: each way of searching is measured, and the table takes the fastest.
// Two texts no ordinary search finds hard are measured against cpp_find on
// ordinary text of the same size.
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "floors.h"
#include "types.hxx"
#include "workload.hxx"

namespace trevak::bench
{
namespace
{

constexpr std::size_t textBytes = 32 << 20;

std::string english()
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

std::string randomLetters(unsigned seed, std::size_t size)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string bytes(size, 'a');
    for (char& c : bytes)
    {
        c = static_cast<char>(letter(random));
    }
    return bytes;
}

std::string repeated(const std::string& unit)
{
    std::string bytes;
    bytes.reserve(textBytes + unit.size());
    while (bytes.size() < textBytes)
    {
        bytes += unit;
    }
    bytes.resize(textBytes);
    return bytes;
}

struct Case
{
    const char* name;
    std::string (*text)();
    std::string pattern;
};

// Each pattern occurs once, at the very end of its text.
const Case cases[] = {
    {"cpp_find, English, 2 bytes", english, "42"},
    {"cpp_find, English, 16 bytes", english, "the lazy dog ran"},  // twelve bytes of it match every 44
    {"cpp_find, random letters, 2 bytes", [] { return randomLetters(1, textBytes); }, "rQ"},
    {"cpp_find, random letters, 16 bytes", [] { return randomLetters(1, textBytes); }, randomLetters(2, 16)},
    // what makes a plain scan compare at every offset: a linear search does not
    {"cpp_find, adversarial", [] { return repeated("a"); }, std::string(15, 'a') + "b"},
    // a partial match ends two bytes on: what a linear search revisits most
    {"cpp_find, periodic", [] { return repeated("ab"); }, "abababababababac"},
};

std::string textOf(const Case& c)
{
    std::string text = c.text();
    text.replace(text.size() - c.pattern.size(), c.pattern.size(), c.pattern);
    return text;
}

void findCall(benchmark::State& state, const Case* c)
{
    ToolboxSession toolbox(state);
    if (!toolbox.ready())
    {
        return;
    }
    auto text = std::make_shared<types::String>(1, 1);
    text->get()[0] = textOf(*c);
    auto pattern = std::make_shared<types::String>(1, 1);
    pattern->get()[0] = c->pattern;
    toolbox.session().setVariable("text", text);
    toolbox.session().setVariable("pattern", pattern);
    toolbox.measure(state, "y = cpp_find(text, pattern);");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(textBytes));
}

// The ways of searching tried for the floor; each finds the lowest offset.
using Search = const char* (*)(const char* text, std::size_t size, const char* pattern, std::size_t length);

const std::pair<const char*, Search> searches[] = {
    {"strstr", [](const char* text, std::size_t, const char* pattern,
                  std::size_t) { return static_cast<const char*>(std::strstr(text, pattern)); }},
    {"memmem", [](const char* text, std::size_t size, const char* pattern,
                  std::size_t length) { return static_cast<const char*>(memmem(text, size, pattern, length)); }},
    {"string_view::find",
     +[](const char* text, std::size_t size, const char* pattern, std::size_t length) -> const char* {
         const std::size_t at = std::string_view(text, size).find(std::string_view(pattern, length));
         return at == std::string_view::npos ? nullptr : text + at;
     }},
    {"first and last bytes", firstAndLastBytes},
    {"last byte", lastByte},
};

void copyAndSearch(benchmark::State& state, const Case* c, const Search* search)
{
    if (*search == &firstAndLastBytes && !firstAndLastBytesRuns())
    {
        state.SkipWithError("this processor has no AVX2");
        return;
    }
    const std::string text = textOf(*c);
    std::string textCopy(text.size() + 1, '\0');
    std::string patternCopy(c->pattern.size() + 1, '\0');
    const char* found = nullptr;
    FaultCount faults(state);
    for (auto _ : state)
    {
        std::memcpy(textCopy.data(), text.c_str(), text.size() + 1);
        std::memcpy(patternCopy.data(), c->pattern.c_str(), c->pattern.size() + 1);
        found = (*search)(textCopy.data(), text.size(), patternCopy.data(), c->pattern.size());
        benchmark::DoNotOptimize(found);
    }
    if (found != textCopy.data() + text.size() - c->pattern.size())
    {
        state.SkipWithError("the search did not find the pattern where it stands");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(textBytes));
}

const bool registered = [] {
    const std::size_t size = textBytes;
    for (const Case& c : cases)
    {
        const std::string name = c.name;
        benchmark::RegisterBenchmark((name + "/call").c_str(), findCall, &c)->Arg(static_cast<std::int64_t>(size));
        if (name == "cpp_find, adversarial" || name == "cpp_find, periodic")
        {
            continue;  // measured against cpp_find on English text (see ratio_table.cpp)
        }
        for (const auto& [way, search] : searches)
        {
            benchmark::RegisterBenchmark((name + "/floor:" + way).c_str(), copyAndSearch, &c, &search)
                ->Arg(static_cast<std::int64_t>(size));
        }
    }
    return true;
}();

}  // namespace
}  // namespace trevak::bench
