// cpp_find(text, pattern): the byte offset, from 0, of the first occurrence
// of pattern in text; 0 for an empty pattern, -1 when pattern does not occur.
//   kalorix> cpp_find("hello world", "world")
//   ans = 6
// Each argument must be a single string. Both are read into host-heap
// buffers, which are given back on every path; each is copied into a string
// of the gateway's own, up to its first NUL byte, and given back before the
// search.
#include <libintl.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "api_stack.h"
#include "gateways.hxx"
#include "heap.h"
#include "kalerror.h"

namespace
{

const char source[] = "kal_cpp_find";  // names this gateway's host-heap blocks

// Reads the single string at position into a new host-heap block *buffer of
// *length bytes and its terminating NUL; 0 once a failure is reported.
// *buffer is the caller's to free either way.
int readSingleString(char* fname, void* ctx, KalVar* address, int position, char** buffer, int* length)
{
    KalErr record;
    int rows = 0, cols = 0;

    // The shape first: the length comes only for a single string, since the
    // host gives one length per element and there is room for one.
    record = getMatrixOfString(ctx, address, &rows, &cols, nullptr, nullptr);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (rows != 1 || cols != 1)
    {
        Kalerror(999, gettext("%s: Wrong size for input argument #%d: string expected.\n"), fname, position);
        return 0;
    }
    record = getMatrixOfString(ctx, address, &rows, &cols, length, nullptr);
    if (record.iErr) { printError(&record, 0); return 0; }
    *buffer = MyHeapAlloc(static_cast<std::size_t>(*length) + 1, source, __LINE__);
    if (*buffer == nullptr)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), fname);
        return 0;
    }
    record = getMatrixOfString(ctx, address, &rows, &cols, length, buffer);
    if (record.iErr) { printError(&record, 0); return 0; }
    return 1;
}

// A string of the gateway's own, zero-terminated.
struct OwnedString
{
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// Copies *buffer, up to its first NUL within length bytes, into *copy, then
// gives the buffer back and sets it to null; 0 once a copy that found no
// memory is reported. The copy's memory comes from operator new, which has
// the program make room (kalorix gives back what its session keeps) before
// it fails.
int takeString(char* fname, char** buffer, int length, OwnedString* copy)
{
    int copied = 1;
    try
    {
        copy->bytes = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(length) + 1);
        char* end = stpncpy(copy->bytes.get(), *buffer, static_cast<std::size_t>(length));  // copies and finds the end in one pass
        *end = '\0';
        copy->size = static_cast<std::size_t>(end - copy->bytes.get());
    }
    catch (const std::bad_alloc&)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), fname);
        copied = 0;
    }
    MyHeapFree(*buffer, source, __LINE__);
    *buffer = nullptr;
    return copied;
}

// Sixteen bytes of text, compared at once.
typedef signed char Bytes __attribute__((vector_size(16)));

// The bytes of the pattern that are looked at first, each in every byte of a
// vector: its first, middle and last.
struct Probe
{
    std::size_t half;
    std::size_t length;
    Bytes first;
    Bytes middle;
    Bytes last;
};

constexpr std::size_t block = 4 * sizeof(Bytes);  // offsets probed at a time

// Bit k set where the text holds the probe's bytes for offset at + k.
std::uint64_t candidatesAt(const char* text, std::size_t at, const Probe& probe)
{
    std::uint64_t words[block / 8];
    std::uint64_t any = 0;
    for (std::size_t k = 0; k < block / sizeof(Bytes); ++k)
    {
        const char* from = text + at + k * sizeof(Bytes);
        Bytes starts, middles, ends;
        std::memcpy(&starts, from, sizeof starts);
        std::memcpy(&middles, from + probe.half, sizeof middles);
        std::memcpy(&ends, from + probe.length - 1, sizeof ends);
        const Bytes hits = (starts == probe.first) & (middles == probe.middle) & (ends == probe.last);
        std::memcpy(words + 2 * k, &hits, sizeof hits);
        any |= words[2 * k] | words[2 * k + 1];
    }
    if (any == 0) return 0;  // the common case, decided before the bits are gathered
    // Each byte of hits is 0 or 0xff; the multiplication gathers the low bits
    // of a word's eight bytes, in memory order, into its top byte.
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < block / 8; ++k)
    {
        std::uint64_t word = words[k] & 0x0101010101010101u;
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        bits |= ((word * 0x0102040810204080u) >> 56) << (8 * k);
    }
    return bits;
}

// The lowest offset of pattern in text, -1 if none: what a scan of every
// offset in turn finds, but in time linear in the text's length. The offsets
// at which the text holds the pattern's first, middle and last bytes are
// found 64 at a time, and the pattern is compared whole at each: in ordinary
// text they are rare, and the text is read at about the speed of memory.
// Where they are common and fail, as in periodic text, comparing at each
// would be quadratic: once the failed comparisons have cost more than
// strstr, whose method is linear, would have taken over the text so far,
// strstr goes on from the first offset not ruled out.
double firstOffset(const OwnedString& text, const OwnedString& pattern)
{
    const std::size_t length = pattern.size;
    if (length == 0) return 0.0;
    if (length > text.size) return -1.0;
    const char* bytes = text.bytes.get();
    const char* sought = pattern.bytes.get();
    const Probe probe{length / 2, length, Bytes{} + static_cast<signed char>(sought[0]),
                      Bytes{} + static_cast<signed char>(sought[length / 2]),
                      Bytes{} + static_cast<signed char>(sought[length - 1])};
    // A failed comparison costs about what strstr takes over 8 bytes, and
    // one more of those bytes per 32 bytes it compares; a few failures near
    // the start, under 1 KiB's worth, are let pass.
    const std::size_t failureCost = 8 + length / 32;
    const std::size_t allowance = 1024;
    std::size_t spent = 0;
    std::size_t at = 0;
    for (; at + block + length - 1 <= text.size; at += block)
    {
        for (std::uint64_t bits = candidatesAt(bytes, at, probe); bits != 0; bits &= bits - 1)
        {
            const std::size_t offset = at + static_cast<std::size_t>(std::countr_zero(bits));
            if (std::memcmp(bytes + offset, sought, length) == 0) return static_cast<double>(offset);
            spent += failureCost;
            if (spent > offset + length + allowance)
            {
                const char* found = std::strstr(bytes + offset + 1, sought);
                return found == nullptr ? -1.0 : static_cast<double>(found - bytes);
            }
        }
    }
    for (; at + length <= text.size; ++at)  // the last offsets, fewer than a block
    {
        if (std::memcmp(bytes + at, sought, length) == 0) return static_cast<double>(at);
    }
    return -1.0;
}

}  // namespace

int kal_cpp_find(char* fname, void* ctx)
{
    KalErr record;
    KalVar* address1 = nullptr;
    KalVar* address2 = nullptr;
    int type1 = 0;
    int type2 = 0;
    char* buffer1 = nullptr;
    char* buffer2 = nullptr;
    int length1 = 0;
    int length2 = 0;
    OwnedString text;
    OwnedString pattern;

    if (!checkInputArgument(ctx, 2, 2)) return 0;
    if (!checkOutputArgument(ctx, 1, 1)) return 0;

    record = getVarAddressFromPosition(ctx, 1, &address1);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = getVarAddressFromPosition(ctx, 2, &address2);
    if (record.iErr) { printError(&record, 0); return 0; }

    record = getVarType(ctx, address1, &type1);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (type1 != KAL_TYPE_STRING)
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: string expected.\n"), fname, 1);
        return 0;
    }
    record = getVarType(ctx, address2, &type2);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (type2 != KAL_TYPE_STRING)
    {
        Kalerror(999, gettext("%s: Wrong type for input argument #%d: string expected.\n"), fname, 2);
        return 0;
    }

    // Argument 1 is read whole before anything of argument 2 is known.
    const bool taken = readSingleString(fname, ctx, address1, 1, &buffer1, &length1) &&
                       readSingleString(fname, ctx, address2, 2, &buffer2, &length2) &&
                       takeString(fname, &buffer1, length1, &text) && takeString(fname, &buffer2, length2, &pattern);
    if (!taken)
    {
        // a step that failed may leave either buffer unobtained, or still held
        if (buffer1 != nullptr) MyHeapFree(buffer1, source, __LINE__);
        if (buffer2 != nullptr) MyHeapFree(buffer2, source, __LINE__);
        return 0;
    }
    double result = firstOffset(text, pattern);

    // A failed creation is the host's to report: output 1 then names a
    // position that holds nothing.
    createMatrixOfDouble(ctx, *getNbInputArgument(ctx) + 1, 1, 1, &result);
    *assignOutputVariable(ctx, 1) = *getNbInputArgument(ctx) + 1;
    return 0;  // the copies are released on the way out
}
