// The trace of host calls: blocks and their lines, printed on standard error
// as they happen (so that the last line before a crash is there to read),
// the fault walk's record of which operation made each fallible one, and
// which operation made each value alive.
#include "core/trace.hxx"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "core/core.hxx"

namespace kal::trace
{

// Turns traced host operations into indented lines on standard error and remembers which operation
// caused each fallible step and each live value. begin pushes a block on a per-thread stack, emit
// writes one line per operation and charges to it whatever was counted or made since the line
// before, and end reports what is still outstanding and pops the block. Labels given by name and
// nameNext live in the block, so ref reads them only until its end. Values sit in one process-wide
// book behind a mutex, since threads share them; blocks, pending values and fallible records are
// thread-local and need no lock.
std::atomic<bool> active{false};

namespace
{

// Both switches are process-wide and feed active through update, so a store to either must be
// followed by update, or the inline check in enabled() keeps its old answer.
std::atomic<bool> printing{false};
std::atomic<bool> recording{false};

struct Block
{
    std::string name;
    // Ids start at 1 because a ValueRecord uses 0 for a value made outside every block.
    unsigned long long id;         // of the process's blocks, from 1
    unsigned long long heapTaken;  // blocks the host heap had given when it began
    std::unordered_map<const void*, std::string> labels;
    std::map<std::string, int, std::less<>> counts;  // of nameNext, per kind
};

std::atomic<unsigned long long> blocksBegun{0};

// A stack, innermost block last: a call made within another call nests, and its depth sets the
// indentation.
thread_local std::vector<Block> blocks;
thread_local int quiet = 0;
thread_local std::vector<Origin> fallible;
// Runs behind core::statementOperations(), and the gap between the two is what the next line is
// charged with. If the statement count restarts at 0 while this holds 5, the next five operations
// get no entry, so restart the count before startRecording.
thread_local int attributed = 0;  // fallible operations given an operation so far
thread_local bool injected = false;  // a fault fired that no line has shown yet

// The values alive that were made while the trace was on. A value is made on
// one thread and may be released on another.
struct ValueRecord
{
    unsigned long long number;  // in the order values were recorded
    unsigned long long block;   // the id of the block it was made in, 0 for none
    Origin origin;
};

struct ValueBook
{
    std::mutex lock;
    std::unordered_map<const void*, ValueRecord> alive;
    // Survives the clearing of alive in update, so a mark taken from valuesRecorded stays
    // comparable with later numbers.
    unsigned long long recorded = 0;
};

// Never destroyed: a value may still be released while the process ends.
ValueBook& values()
{
    static ValueBook& book = *new ValueBook;
    return book;
}

// Values made in the thread's current block since its last line: the next
// line shown is the operation that made them.
thread_local std::vector<const void*> unattributedValues;

// With both switches off, releases are no longer looked for, and a record left behind could be
// mistaken for a new value at the same address. Turning one switch off while the other is on keeps
// the records.
void update()
{
    const bool on = printing.load() || recording.load();
    active.store(on);
    if (!on)
    {
        ValueBook& book = values();
        const std::lock_guard guard(book.lock);
        book.alive.clear();  // released from now on unseen: no record may outlive its value
    }
}

void print(const std::string& text)
{
    if (!printing.load())
    {
        return;
    }
    // The outermost block has depth 1 and no indent, and emit adds two spaces of its own. In a
    // nested call the description is thus indented by two and its operations by four. The newline
    // is joined on first so that the line goes out in a single fputs.
    const std::string indented = std::string(2 * (blocks.empty() ? 0 : blocks.size() - 1), ' ') + text + "\n";
    std::fputs(indented.c_str(), stderr);
}

// Every fallible operation counted, and every value made, since the last
// line are the ones of operation.
void attribute(const std::string& operation)
{
    if (blocks.empty())
    {
        return;
    }
    if (!unattributedValues.empty())
    {
        ValueBook& book = values();
        const std::lock_guard guard(book.lock);
        for (const void* value : unattributedValues)
        {
            // A value may have been released before its line is shown. Its address is then still
            // in the pending list but no longer in the book, and is passed over.
            if (auto found = book.alive.find(value); found != book.alive.end())
            {
                found->second.origin.operation = operation;
            }
        }
        unattributedValues.clear();
    }
    if (!recording.load())
    {
        return;
    }
    // Adds one entry per operation counted, not per line: if the count went from 3 to 5 during one
    // host operation, that operation is entered twice. This keeps the record aligned with the
    // numbers armStatementFault takes; recording from a count of 0, entry n - 1 is operation n.
    for (const int now = core::statementOperations(); attributed < now; ++attributed)
    {
        fallible.push_back({blocks.back().name, operation});
    }
}

// "2 host-heap blocks (block 1, block 2)": the first `listed` named.
std::string namedCount(const std::vector<std::string>& names, const char* one, const char* many)
{
    std::string text = counted(static_cast<long long>(names.size()), one, many) + " (";
    // With ten names the first eight are written, then ", ...)", while the count in front still
    // says ten.
    for (std::size_t k = 0; k < names.size() && k < static_cast<std::size_t>(listed); ++k)
    {
        text += (k == 0 ? "" : ", ") + names[k];
    }
    return text + (names.size() > static_cast<std::size_t>(listed) ? ", ...)" : ")");
}

// What the block took from the host heap and made, still outstanding, the
// values kept aside: "; still outstanding: 1 host-heap block (block 1)".
std::string outstanding(const Block& block, const std::vector<const void*>& kept)
{
    std::vector<std::string> taken;
    // The mark selects by time, so a heap block taken in a nested call and still out shows in the
    // outer call's end line as well. Values are selected by block id below and show only for the
    // block they were made in.
    for (const core::HeapBlock& held : core::heapOutstandingSince(block.heapTaken))
    {
        taken.push_back(ref(held.block));
    }
    std::vector<std::pair<unsigned long long, const void*>> made;
    {
        ValueBook& book = values();
        const std::lock_guard guard(book.lock);
        for (const auto& [value, record] : book.alive)
        {
            if (record.block == block.id && std::find(kept.begin(), kept.end(), value) == kept.end())
            {
                made.push_back({record.number, value});
            }
        }
    }
    // The book is a hash map with no useful order; sorting by record number lists the values in
    // the order they were made.
    std::sort(made.begin(), made.end());
    std::vector<std::string> madeNames;
    for (const auto& [number, value] : made)
    {
        madeNames.push_back(ref(value));
    }
    std::string text;
    if (!taken.empty())
    {
        text += namedCount(taken, "host-heap block", "host-heap blocks");
    }
    if (!madeNames.empty())
    {
        text += (text.empty() ? "" : ", ") + namedCount(madeNames, "value", "values");
    }
    return text.empty() ? text : "; still outstanding: " + text;
}

// Appends one code point as UTF-8, one to four bytes. The lead byte carries the length and the top
// bits, and each later byte six more: 0xe9 becomes c3 a9, and 0x20ac becomes e2 82 ac. The longer
// forms share the trailing steps, so the order of the appends matters.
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
    // Leaves before attribute and before injected is cleared. What happens inside a Quiet scope
    // therefore stays pending, and the enclosing operation's own line takes both the charge and
    // the "(injected)" mark.
    if (quiet > 0 || blocks.empty())
    {
        return;
    }
    std::string text = line.operation + "(" + line.arguments + ")";
    // Charged before the answer is appended, so an Origin holds only the operation and its
    // arguments, such as "getScalarDouble(input 1)".
    attribute(text);
    if (!line.answer.empty())
    {
        text += " -> " + line.answer;
    }
    if (injected)
    {
        text += " (injected)";
        injected = false;
    }
    print("  " + text);
}

void failureInjected() { injected = true; }

// A depth and not a flag, so that an inner Quiet scope ending does not bring lines back for the
// outer one.
void Quiet::enter() { ++quiet; }
void Quiet::leave() { --quiet; }

void begin(std::string name, const std::string& description, const std::vector<const void*>& inputs)
{
    // The push comes before the print because the indentation counts this block too. The heap mark
    // is read here so that blocks taken earlier are not held against this call.
    blocks.push_back(Block{std::move(name), ++blocksBegun, core::heapTaken(), {}, {}});
    // Values still pending belong to the enclosing block; dropping them keeps this block's first
    // line from claiming them, and their operation stays empty.
    unattributedValues.clear();
    injected = false;
    for (std::size_t k = 0; k < inputs.size(); ++k)
    {
        // emplace keeps the first label, so one pointer passed as both inputs 1 and 2 reads as
        // "input 1".
        blocks.back().labels.emplace(inputs[k], "input " + std::to_string(k + 1));
    }
    print(description);
}

void end(const std::string& outcome, const std::vector<const void*>& kept)
{
    if (blocks.empty())
    {
        return;
    }
    // Collects what was counted or made after the last line shown. This and the end line need the
    // block's name, id and labels, so the pop comes last.
    attribute("an operation the trace does not show");
    injected = false;
    print("end " + blocks.back().name + ": " + outcome + outstanding(blocks.back(), kept));
    blocks.pop_back();
}

std::string ref(const void* pointer)
{
    if (pointer == nullptr)
    {
        return "null";
    }
    // Searches from the innermost block outwards: a pointer that is "value 1" in the caller and
    // "input 1" in the nested call reads as "input 1" until that call ends.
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
        // Assignment replaces an older label, which matters when a freed address is handed out
        // again within the same block.
        blocks.back().labels[pointer] = std::move(label);
    }
}

std::string nameNext(const void* pointer, std::string_view kind)
{
    if (pointer == nullptr || blocks.empty() || quiet > 0)
    {
        return ref(pointer);
    }
    // try_emplace leaves an existing count alone, so each kind is numbered by itself: "value 1",
    // "block 1", "value 2".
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
    // to_chars writes no terminator, so the string is built from the range it returns. The
    // shortest form of a double takes at most 24 characters, which fits.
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
        // Compared as unsigned: where char is signed, a UTF-8 byte of 0x80 or above would be
        // negative and be escaped as a control character.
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
    // Converted in full before it is shortened, so the length given for a long text is in UTF-8
    // bytes, not wide characters.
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
    // strnlen stops at the size of the message buffer, so a message filling it with no terminator
    // is not read past its end.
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
        // dladdr answers with the nearest symbol at or below the address. Without the equality
        // test, a function that is not exported would be shown under a neighbour's name; it gets
        // its library's file name instead.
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
    // The local string hides the constant of the same name, hence trace::listed. Exactly eight
    // elements print without dots; a ninth adds " ...".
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
    // Starts level with the count so far, so earlier operations of the statement are left out.
    // This and fallible are per thread, so start and stop must be called on the thread that runs
    // the statement.
    attributed = core::statementOperations();
    recording.store(true);
    update();
}

std::vector<Origin> stopRecording()
{
    recording.store(false);
    update();
    std::vector<Origin> made;
    // The swap hands the entries over and leaves the thread's list empty. Operations counted since
    // the last line or end have no entry yet and are not included.
    made.swap(fallible);
    return made;
}

void valueMade(const void* value)
{
    ValueBook& book = values();
    const std::lock_guard guard(book.lock);
    const bool inBlock = !blocks.empty();
    // Assignment overwrites a record left at a reused address. The operation starts empty because
    // the line for it comes only after the value exists; attribute fills it in. Numbers start at
    // 1, so a mark of 0 selects every live record.
    book.alive[value] = ValueRecord{++book.recorded, inBlock ? blocks.back().id : 0,
                                    Origin{inBlock ? blocks.back().name : "", ""}};
    if (inBlock)
    {
        unattributedValues.push_back(value);
    }
}

void valueReleased(const void* value)
{
    ValueBook& book = values();
    const std::lock_guard guard(book.lock);
    // Erasing an address with no record does nothing, so values made while the trace was off can
    // be released here too.
    book.alive.erase(value);
}

unsigned long long valuesRecorded()
{
    ValueBook& book = values();
    const std::lock_guard guard(book.lock);
    // Releases do not lower this count: it is a mark to compare numbers with, not the number of
    // values alive.
    return book.recorded;
}

std::vector<Origin> valuesAliveSince(unsigned long long recorded)
{
    std::vector<std::pair<unsigned long long, Origin>> found;
    {
        ValueBook& book = values();
        const std::lock_guard guard(book.lock);
        for (const auto& [value, record] : book.alive)
        {
            if (record.number > recorded)
            {
                // Copied under the lock, since another thread may release the value and erase its
                // record right after; sorting waits until the lock is given back.
                found.push_back({record.number, record.origin});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Origin> origins;
    for (auto& [number, origin] : found)
    {
        origins.push_back(std::move(origin));
    }
    return origins;
}

}  // namespace kal::trace
