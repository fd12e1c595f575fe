// cpp_find on texts of 32 MiB (the hard ones also of 8 and 128 MiB), the
// pattern standing once, at the very end, each against a floor on the same
// text: the copies the gateway makes of each string (out of the host value
// into a buffer, as the host's read does, and out of the buffer into a string
// of its own), then the fastest exact search of the pattern in that copy.
// Each way of searching is measured, and the table takes the fastest.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "floors.h"
#include "types.hxx"
#include "workload.hxx"

namespace trevak::bench
{
namespace
{

constexpr std::size_t mebibyte = 1 << 20;

std::string repeatedTo(const std::string& unit, std::size_t size)
{
    std::string bytes;
    bytes.reserve(size + unit.size());
    while (bytes.size() < size)
    {
        bytes += unit;
    }
    bytes.resize(size);
    return bytes;
}

// Real prose that every Debian system carries: the licence texts, each file
// once in the order of their names (links to them left out), repeated.
const char licences[] = "/usr/share/common-licenses";

std::string prose(std::size_t size)
{
    std::set<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(licences, error))
    {
        if (entry.is_regular_file() && !entry.is_symlink())
        {
            files.insert(entry.path());
        }
    }
    std::string all;
    for (const auto& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all.empty() ? all : repeatedTo(all, size);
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

// 'abab...' with a 'c' 15 bytes after some of the 'a's, 16 bytes apart on
// average, at random: where "abababababcbabac" would end, so that its first,
// middle and last bytes stand there and its whole comparison fails.
std::string periodicNearMisses(std::size_t size)
{
    std::string bytes = repeatedTo("ab", size);
    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> pairs(1, 15);
    for (std::size_t start = 0; start + 16 <= size; start += 2 * pairs(random))
    {
        bytes[start + 15] = 'c';
    }
    return bytes;
}

struct Case
{
    const char* name;
    std::string (*text)(std::size_t size);
    std::string pattern;
    bool hard;  // measured at 8 and 128 MiB too, to show the time linear in the text's length
};

// Each pattern occurs once, at the very end of its text.
const Case cases[] = {
    {"cpp_find, prose, 2 bytes", prose, "sn", false},                  // both bytes common, never side by side
    {"cpp_find, prose, 16 bytes", prose, "the end of text.", false},  // "the " every 250 bytes, '.' 15 bytes on every 2 KiB
    {"cpp_find, random letters, 2 bytes", [](std::size_t size) { return randomLetters(1, size); }, "rQ", false},
    {"cpp_find, random letters, 16 bytes", [](std::size_t size) { return randomLetters(1, size); },
     randomLetters(2, 16), false},
    // what makes a plain scan compare at every offset
    {"cpp_find, adversarial", [](std::size_t size) { return repeatedTo("a", size); }, std::string(15, 'a') + "b",
     true},
    // a partial match ends two bytes on: what a linear search revisits most
    {"cpp_find, periodic", [](std::size_t size) { return repeatedTo("ab", size); }, "abababababababac", true},
    // the same, the mismatch twelve bytes in
    {"cpp_find, periodic, late mismatch", [](std::size_t size) { return repeatedTo("ab", size); },
     "ababababababcaba", true},
    // the bytes the gateway looks at first stand where the pattern would, every
    // 16 bytes or so: its worst text, just too dense for it to go on comparing
    {"cpp_find, periodic, near misses", periodicNearMisses, "abababababcbabac", true},
};

std::string textOf(const Case& c, std::size_t size)
{
    std::string text = c.text(size);
    if (!text.empty())
    {
        text.replace(text.size() - c.pattern.size(), c.pattern.size(), c.pattern);
    }
    return text;
}

bool shows(const kal::api::Value& value, double offset)
{
    auto number = std::dynamic_pointer_cast<types::Double>(value);
    return number != nullptr && number->getSize() == 1 && number->get(0) == offset;
}

void findCall(benchmark::State& state, const Case* c)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::string bytes = textOf(*c, size);
    if (bytes.empty())
    {
        state.SkipWithError("no licence texts in /usr/share/common-licenses");
        return;
    }
    ToolboxSession toolbox(state);
    if (!toolbox.ready())
    {
        return;
    }
    auto text = std::make_shared<types::String>(1, 1);
    text->get()[0] = bytes;
    auto pattern = std::make_shared<types::String>(1, 1);
    pattern->get()[0] = c->pattern;
    toolbox.session().setVariable("text", text);
    toolbox.session().setVariable("pattern", pattern);
    if (!toolbox.run(state, "y = cpp_find(text, pattern);") ||
        !shows(toolbox.session().variable("y"), static_cast<double>(size - c->pattern.size())))
    {
        state.SkipWithError("cpp_find did not find the pattern where it stands");
        return;
    }
    toolbox.measure(state, "y = cpp_find(text, pattern);");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// The ways of searching tried for the floor; each finds the lowest offset.
using Search = const char* (*)(const char* text, std::size_t size, const char* pattern, std::size_t length);

struct Way
{
    const char* name;
    Search search;
    int (*runs)();  // null: everywhere
};

const Way ways[] = {
    {"strstr",
     [](const char* text, std::size_t, const char* pattern, std::size_t) {
         return static_cast<const char*>(std::strstr(text, pattern));
     },
     nullptr},
    {"memmem",
     [](const char* text, std::size_t size, const char* pattern, std::size_t length) {
         return static_cast<const char*>(memmem(text, size, pattern, length));
     },
     nullptr},
    {"string_view::find",
     +[](const char* text, std::size_t size, const char* pattern, std::size_t length) -> const char* {
         const std::size_t at = std::string_view(text, size).find(std::string_view(pattern, length));
         return at == std::string_view::npos ? nullptr : text + at;
     },
     nullptr},
    {"first and last bytes", firstAndLastBytes, hasAvx2},
    {"first and last bytes, AVX-512", firstAndLastBytes64, hasAvx512},
    {"last byte", lastByte, nullptr},
};

// The gateway's copy of a string out of its buffer: up to its first NUL
// within the length the host gave, in one pass.
void copyOut(char* copy, const std::string& buffer)
{
    *stpncpy(copy, buffer.data(), buffer.size() - 1) = '\0';
}

void copyAndSearch(benchmark::State& state, const Case* c, const Way* way)
{
    if (way->runs != nullptr && !way->runs())
    {
        state.SkipWithError("this processor lacks the instructions it needs");
        return;
    }
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::string text = textOf(*c, size);
    if (text.empty())
    {
        state.SkipWithError("no licence texts in /usr/share/common-licenses");
        return;
    }
    // each string's buffer as the host's read fills it, and the gateway's copy of it
    std::string textBuffer(size + 1, '\0');
    std::string textCopy(size + 1, '\0');
    std::string patternBuffer(c->pattern.size() + 1, '\0');
    std::string patternCopy(c->pattern.size() + 1, '\0');
    const char* found = nullptr;
    FaultCount faults(state);
    for (auto _ : state)
    {
        std::memcpy(textBuffer.data(), text.c_str(), size + 1);
        std::memcpy(patternBuffer.data(), c->pattern.c_str(), c->pattern.size() + 1);
        copyOut(textCopy.data(), textBuffer);
        copyOut(patternCopy.data(), patternBuffer);
        found = way->search(textCopy.data(), size, patternCopy.data(), c->pattern.size());
        benchmark::DoNotOptimize(found);
    }
    if (found != textCopy.data() + size - c->pattern.size())
    {
        state.SkipWithError("the search did not find the pattern where it stands");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

const bool registered = [] {
    for (const Case& c : cases)
    {
        const std::string name = c.name;
        for (std::size_t size : {8 * mebibyte, 32 * mebibyte, 128 * mebibyte})
        {
            if (!c.hard && size != 32 * mebibyte)
            {
                continue;
            }
            const auto bytes = static_cast<std::int64_t>(size);
            benchmark::RegisterBenchmark((name + "/call").c_str(), findCall, &c)->Arg(bytes);
            for (const Way& way : ways)
            {
                benchmark::RegisterBenchmark((name + "/floor:" + way.name).c_str(), copyAndSearch, &c, &way)->Arg(bytes);
            }
        }
    }
    return true;
}();

}  // namespace
}  // namespace trevak::bench
