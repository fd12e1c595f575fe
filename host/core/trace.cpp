// The trace of host calls: blocks and their lines, printed on standard error
// as they happen (so that the last line before a crash is there to read),
// and the fault walk's record of which operation made each fallible one.
#include "core/trace.hxx"

#include <dlfcn.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "core/core.hxx"

namespace kal::trace
{

std::atomic<bool> active{false};

namespace
{

std::atomic<bool> printing{false};
std::atomic<bool> recording{false};

struct Block
{
    std::string name;
    std::unordered_map<const void*, std::string> labels;
    std::map<std::string, int, std::less<>> counts;  // of nameNext, per kind
};

thread_local std::vector<Block> blocks;
thread_local int quiet = 0;
thread_local std::vector<Fallible> fallible;
thread_local int attributed = 0;  // fallible operations given an operation so far

void update() { active.store(printing.load() || recording.load()); }

void print(const std::string& text)
{
    if (!printing.load())
    {
        return;
    }
    const std::string indented = std::string(2 * (blocks.empty() ? 0 : blocks.size() - 1), ' ') + text + "\n";
    std::fputs(indented.c_str(), stderr);
}

// Every fallible operation counted since the last line is the one of operation.
void attribute(const std::string& operation)
{
    if (!recording.load() || blocks.empty())
    {
        return;
    }
    for (const int now = core::statementOperations(); attributed < now; ++attributed)
    {
        fallible.push_back({blocks.back().name, operation});
    }
}

void appendUtf8(std::string& text, char32_t code)
{
    if (code < 0x80)
    {
        text += static_cast<char>(code);
        return;
    }
    if (code < 0x800)
    {
        text += static_cast<char>(0xc0 | (code >> 6));
    }
    else
    {
        if (code < 0x10000)
        {
            text += static_cast<char>(0xe0 | (code >> 12));
        }
        else
        {
            text += static_cast<char>(0xf0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        }
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    }
    text += static_cast<char>(0x80 | (code & 0x3f));
}

}  // namespace

void emit(Line line)
{
    if (quiet > 0 || blocks.empty())
    {
        return;
    }
    std::string text = line.operation + "(" + line.arguments + ")";
    attribute(text);
    if (!line.answer.empty())
    {
        text += " -> " + line.answer;
    }
    print("  " + text);
}

void Quiet::enter() { ++quiet; }
void Quiet::leave() { --quiet; }

void begin(std::string name, const std::string& description, const std::vector<const void*>& inputs)
{
    blocks.push_back(Block{std::move(name), {}, {}});
    for (std::size_t k = 0; k < inputs.size(); ++k)
    {
        blocks.back().labels.emplace(inputs[k], "input " + std::to_string(k + 1));
    }
    print(description);
}

void end(const std::string& outcome)
{
    if (blocks.empty())
    {
        return;
    }
    attribute("an operation the trace does not show");
    print("end " + blocks.back().name + ": " + outcome);
    blocks.pop_back();
}

std::string ref(const void* pointer)
{
    if (pointer == nullptr)
    {
        return "null";
    }
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
    {
        if (auto found = block->labels.find(pointer); found != block->labels.end())
        {
            return found->second;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

void name(const void* pointer, std::string label)
{
    if (!blocks.empty() && pointer != nullptr && quiet == 0)
    {
        blocks.back().labels[pointer] = std::move(label);
    }
}

std::string nameNext(const void* pointer, std::string_view kind)
{
    if (pointer == nullptr || blocks.empty() || quiet > 0)
    {
        return ref(pointer);
    }
    auto [count, added] = blocks.back().counts.try_emplace(std::string(kind), 0);
    std::string label = std::string(kind) + " " + std::to_string(++count->second);
    name(pointer, label);
    return label;
}

std::string number(double value)
{
    if (std::isnan(value))
    {
        return "NaN";
    }
    if (std::isinf(value))
    {
        return value < 0 ? "-Inf" : "Inf";
    }
    char text[32];
    auto [last, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, last);
}

std::string quoted(std::string_view bytes)
{
    std::string_view shown = bytes.substr(0, shownBytes);
    // Cut before a character, not inside one: continuation bytes go with it.
    while (shown.size() < bytes.size() && !shown.empty() &&
           (static_cast<unsigned char>(bytes[shown.size()]) & 0xc0) == 0x80)
    {
        shown.remove_suffix(1);
    }
    std::string text = "\"";
    for (char c : shown)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            text += '\\';
            text += c;
        }
        else if (c == '\n')
        {
            text += "\\n";
        }
        else if (c == '\t')
        {
            text += "\\t";
        }
        else if (byte < 0x20 || byte == 0x7f)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        }
        else
        {
            text += c;
        }
    }
    text += '"';
    return shown.size() < bytes.size() ? text + "... (" + std::to_string(bytes.size()) + " bytes)" : text;
}

std::string counted(long long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string quoted(const wchar_t* text)
{
    if (text == nullptr)
    {
        return "null";
    }
    std::string bytes;
    for (const wchar_t* c = text; *c != L'\0'; ++c)
    {
        appendUtf8(bytes, static_cast<char32_t>(*c));
    }
    return "L" + quoted(bytes);
}

std::string record(const KalErr& record)
{
    std::string text = "record " + std::to_string(record.iErr);
    if (record.iErr == 0)
    {
        return text;
    }
    if (record.pstMsg == nullptr)
    {
        return text + " null";
    }
    return text + " " + quoted(std::string_view(record.pstMsg, strnlen(record.pstMsg, KAL_ERR_MESSAGE_SIZE)));
}

std::string where(const char* file, int line)
{
    const char* base = file != nullptr ? std::strrchr(file, '/') : nullptr;
    return std::string(file == nullptr ? "?" : base != nullptr ? base + 1 : file) + ":" + std::to_string(line);
}

std::string function(const void* address)
{
    Dl_info info{};
    if (address != nullptr && dladdr(address, &info) != 0)
    {
        if (info.dli_sname != nullptr && info.dli_saddr == address)
        {
            return info.dli_sname;
        }
        if (info.dli_fname != nullptr)
        {
            const char* base = std::strrchr(info.dli_fname, '/');
            return std::string("a function of ") + (base != nullptr ? base + 1 : info.dli_fname);
        }
    }
    return ref(address);
}

namespace
{

template <typename Element, typename Text>
std::string list(const Element* data, long long count, Text text)
{
    if (data == nullptr)
    {
        return "null";
    }
    std::string listed = "[";
    for (long long k = 0; k < count && k < trace::listed; ++k)
    {
        listed += (k == 0 ? "" : " ") + text(data[k]);
    }
    return listed + (count > trace::listed ? " ...]" : "]");
}

}  // namespace

std::string elements(const double* data, long long count) { return list(data, count, number); }

std::string elements(const int* data, long long count)
{
    return list(data, count, [](int element) { return std::to_string(element); });
}

std::string refs(const std::vector<const void*>& pointers)
{
    return list(pointers.data(), static_cast<long long>(pointers.size()), ref);
}

void setPrinting(bool on)
{
    printing.store(on);
    update();
}

void startRecording()
{
    fallible.clear();
    attributed = core::statementOperations();
    recording.store(true);
    update();
}

std::vector<Fallible> stopRecording()
{
    recording.store(false);
    update();
    std::vector<Fallible> made;
    made.swap(fallible);
    return made;
}

}  // namespace kal::trace
