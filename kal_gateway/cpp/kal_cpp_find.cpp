// cpp_find(text, pattern): the byte offset, from 0, of the first occurrence
// of pattern in text; 0 for an empty pattern, -1 when pattern does not occur.
//   kalorix> cpp_find("hello world", "world")
//   ans = 6
// Each argument must be a single string; both are read into host-heap
// buffers, which are given back on every path.
#include <libintl.h>

#include <cstring>

#include "api_stack.h"
#include "gateways.hxx"
#include "heap.h"
#include "kalerror.h"

namespace
{

const char source[] = "kal_cpp_find";  // names this gateway's host-heap blocks

// Reads the single string at position into a new host-heap block *text;
// 0 once a failure is reported. *text is the caller's to free either way.
int readSingleString(char* fname, void* ctx, KalVar* address, int position, char** text)
{
    KalErr record;
    int rows = 0, cols = 0;
    int length = 0;

    // The shape first: the length comes only for a single string, since the
    // host gives one length per element and there is room for one.
    record = getMatrixOfString(ctx, address, &rows, &cols, nullptr, nullptr);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (rows != 1 || cols != 1)
    {
        Kalerror(999, gettext("%s: Wrong size for input argument #%d: string expected.\n"), fname, position);
        return 0;
    }
    record = getMatrixOfString(ctx, address, &rows, &cols, &length, nullptr);
    if (record.iErr) { printError(&record, 0); return 0; }
    *text = MyHeapAlloc(static_cast<size_t>(length) + 1, source, __LINE__);
    if (*text == nullptr)
    {
        Kalerror(999, gettext("%s: No more memory.\n"), fname);
        return 0;
    }
    record = getMatrixOfString(ctx, address, &rows, &cols, &length, text);
    if (record.iErr) { printError(&record, 0); return 0; }
    return 1;
}

// Lowest offset of pattern in text, -1 if none; each ends at its first NUL.
// strchr looks for the pattern's last byte, stopping at the text's end as
// strstr does, and the pattern is compared where it would end there; the
// last byte, since then every byte compared has been scanned. Where that
// byte is rare, the text is read at the speed of memory: periodic text too
// ('abab...' with 'abab...ac'), where strstr's linear method reads a byte a cycle.
double firstOffset(const char* text, const char* pattern)
{
    const std::size_t length = std::strlen(pattern);
    if (length == 0) return 0.0;
    if (strnlen(text, length - 1) < length - 1) return -1.0;  // shorter than the pattern
    // A candidate that fails costs about what scanning 200 bytes does: they
    // are checked while they come at most once per length + 256 bytes
    // scanned; denser, strstr goes on from the first offset not ruled out,
    // so that the worst case stays linear.
    const std::size_t candidateCost = length + 256;
    std::size_t spent = 0;
    for (const char* end = text + length - 1; (end = std::strchr(end, pattern[length - 1])) != nullptr; ++end)
    {
        const char* start = end - (length - 1);
        if (std::memcmp(start, pattern, length) == 0) return static_cast<double>(start - text);
        spent += candidateCost;
        if (spent > static_cast<std::size_t>(end + 1 - text))
        {
            const char* found = std::strstr(start + 1, pattern);
            return found == nullptr ? -1.0 : static_cast<double>(found - text);
        }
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
    char* text = nullptr;
    char* pattern = nullptr;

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
    const bool bothRead = readSingleString(fname, ctx, address1, 1, &text) &&
                          readSingleString(fname, ctx, address2, 2, &pattern);
    double result = bothRead ? firstOffset(text, pattern) : -1.0;
    if (pattern != nullptr) MyHeapFree(pattern, source, __LINE__);  // a read that failed may leave either unobtained
    if (text != nullptr) MyHeapFree(text, source, __LINE__);
    if (!bothRead) return 0;

    // A failed creation is the host's to report: output 1 then names a
    // position that holds nothing.
    createMatrixOfDouble(ctx, *getNbInputArgument(ctx) + 1, 1, 1, &result);
    *assignOutputVariable(ctx, 1) = *getNbInputArgument(ctx) + 1;
    return 0;
}
