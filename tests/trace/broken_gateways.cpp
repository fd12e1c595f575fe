// A toolbox of the tests' own whose gateways break the host's contract on a
// failure path, each in its own way, for the fault walk to find:
//   leaky_length(s)  the byte length of a string (stack interface); keeps
//                    its host-heap copy when the copying read fails
//   lax_sum(a, b)    a + b (stack interface); ignores failed reads and gives
//                    a result anyway
//   blind_first(x)   element 1 of a matrix (value interface); uses the data
//                    of a failed read, and crashes
//   hoarding(...)    its input count (object interface); keeps the value it
//                    made when its scratch block cannot be had
//   heedless(x)      x itself (stack interface); ignores a failed read of x
//                    and hands x back, leaving nothing behind
//   stalling(x, sig) x (stack interface); when its read of x fails it says
//                    "stalling PID" on standard error, sends signal sig (if
//                    given) to the process that started it, and waits for ever
// and two that leak on an argument error, with no fault injected at all:
//   leaky_twice(x)   2x (stack interface); keeps its host-heap scratch block
//                    when x is not a real scalar
//   leaky_clip(x, lo, hi)  x within [lo, hi] (object interface); keeps the
//                    value it made when lo > hi
// and one that leaks on success:
//   spendthrift(n)   n (stack interface); takes n host-heap blocks, at lines
//                    11 to 20 in turn, and keeps them
// and three that keep what they take from the C heap, which the host does
// not count, each on another path:
//   forgetful(n)     n (stack interface); keeps the n bytes it takes with
//                    malloc for its work
//   dropping(...)    its input count (object interface); keeps the 64 bytes
//                    it takes with new when the value it makes cannot be had
//   labelling(x)     x (value interface); keeps its strdup of a label when x
//                    is no double
// and one that keeps a block from its first call on for the next, as a
// cache does, which is no leak:
//   caching(x)       x (stack interface)
// The entry broken_gateways registers any of the thirteen.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "addfunction.h"
#include "api_stack.h"
#include "api_value.h"
#include "context.hxx"
#include "function.hxx"
#include "heap.h"
#include "kalerror.h"

namespace
{

int leakyLength(char* fname, void* ctx)
{
    KalVar* address = nullptr;
    int rows = 0;
    int cols = 0;
    int length = 0;
    if (!checkInputArgument(ctx, 1, 1) || !checkOutputArgument(ctx, 1, 1)) return 0;
    KalErr record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = getMatrixOfString(ctx, address, &rows, &cols, nullptr, nullptr);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (rows != 1 || cols != 1) { Kalerror(999, "%s: A single string expected.\n", fname); return 0; }
    record = getMatrixOfString(ctx, address, &rows, &cols, &length, nullptr);
    if (record.iErr) { printError(&record, 0); return 0; }
    char* copy = MyHeapAlloc(static_cast<size_t>(length) + 1, "broken_gateways", 1);
    if (copy == nullptr) { Kalerror(999, "%s: No more memory.\n", fname); return 0; }
    record = getMatrixOfString(ctx, address, &rows, &cols, &length, &copy);
    if (record.iErr) { printError(&record, 0); return 0; }  // the fault: copy is kept
    MyHeapFree(copy, "broken_gateways", 2);
    const int position = *getNbInputArgument(ctx) + 1;
    createScalarDouble(ctx, position, length);
    *assignOutputVariable(ctx, 1) = position;
    returnArguments(ctx);
    return 0;
}

int laxSum(char*, void* ctx)
{
    KalVar* first = nullptr;
    KalVar* second = nullptr;
    double a = 0;
    double b = 0;
    if (!checkInputArgument(ctx, 2, 2) || !checkOutputArgument(ctx, 1, 1)) return 0;
    KalErr record = getVarAddressFromPosition(ctx, 1, &first);
    if (record.iErr) { printError(&record, 0); return 0; }
    record = getVarAddressFromPosition(ctx, 2, &second);
    if (record.iErr) { printError(&record, 0); return 0; }
    getScalarDouble(ctx, first, &a);  // the fault: the answers go unread
    getScalarDouble(ctx, second, &b);
    const int position = *getNbInputArgument(ctx) + 1;
    createScalarDouble(ctx, position, a + b);
    *assignOutputVariable(ctx, 1) = position;
    returnArguments(ctx);
    return 0;
}

int heedless(char*, void* ctx)
{
    KalVar* address = nullptr;
    double x = 0;
    if (!checkInputArgument(ctx, 1, 1) || !checkOutputArgument(ctx, 1, 1)) return 0;
    KalErr record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return 0; }
    getScalarDouble(ctx, address, &x);  // the fault: a failed read goes unreported
    *assignOutputVariable(ctx, 1) = 1;
    returnArguments(ctx);
    return 0;
}

int stalling(char*, void* ctx)
{
    KalVar* address = nullptr;
    double x = 0;
    if (!checkInputArgument(ctx, 1, 2) || !checkOutputArgument(ctx, 1, 1)) return 0;
    KalErr record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (getScalarDouble(ctx, address, &x) != 0)
    {
        std::fprintf(stderr, "stalling %d\n", static_cast<int>(getpid()));
        std::fflush(stderr);
        double sig = 0;
        if (*getNbInputArgument(ctx) == 2 && getVarAddressFromPosition(ctx, 2, &address).iErr == 0 &&
            getScalarDouble(ctx, address, &sig) == 0)
        {
            kill(getppid(), static_cast<int>(sig));
        }
        for (;;) pause();  // the fault: it never returns
    }
    const int position = *getNbInputArgument(ctx) + 1;
    createScalarDouble(ctx, position, x);
    *assignOutputVariable(ctx, 1) = position;
    returnArguments(ctx);
    return 0;
}

int blindFirst(KalEnv env, int nin, KalValue** in, int, KalOptions, int, KalValue** out)
{
    double* data = nullptr;
    if (nin != 1) { Kalerror(77, "blind_first: One input expected.\n"); return 1; }
    if (!kalorix_internal_isDouble_safe(env, in[0])) { Kalerror(999, "blind_first: Doubles expected.\n"); return 1; }
    kalorix_internal_getDoubleArray_safe(env, in[0], &data);  // the fault: data stays null when the read fails
    out[0] = kalorix_internal_createDouble_safe(env, data[0]);
    return 0;
}

types::Callable::ReturnValue hoarding(std::vector<types::InternalType*>& in, int,
                                      std::vector<types::InternalType*>& out)
{
    auto* count = new types::Double(1, 1);
    char* scratch = MyHeapAlloc(8, "broken_gateways", 3);
    if (scratch == nullptr)
    {
        Kalerror(999, "hoarding: No more memory.\n");
        return types::Callable::Error;  // the fault: count is kept
    }
    MyHeapFree(scratch, "broken_gateways", 4);
    count->get()[0] = static_cast<double>(in.size());
    out.push_back(count);
    return types::Callable::OK;
}

int leakyTwice(char* fname, void* ctx)
{
    KalVar* address = nullptr;
    double x = 0;
    if (!checkInputArgument(ctx, 1, 1) || !checkOutputArgument(ctx, 1, 1)) return 0;
    char* scratch = MyHeapAlloc(16, "broken_gateways", 5);
    if (scratch == nullptr) { Kalerror(999, "%s: No more memory.\n", fname); return 0; }
    KalErr record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { MyHeapFree(scratch, "broken_gateways", 6); printError(&record, 0); return 0; }
    if (!isDoubleType(ctx, address) || getScalarDouble(ctx, address, &x) != 0)
    {
        Kalerror(999, "%s: Wrong type for input argument #1: A scalar expected.\n", fname);
        return 0;  // the fault: scratch is kept
    }
    MyHeapFree(scratch, "broken_gateways", 7);
    const int position = *getNbInputArgument(ctx) + 1;
    createScalarDouble(ctx, position, 2 * x);
    *assignOutputVariable(ctx, 1) = position;
    returnArguments(ctx);
    return 0;
}

types::Callable::ReturnValue leakyClip(std::vector<types::InternalType*>& in, int,
                                       std::vector<types::InternalType*>& out)
{
    if (in.size() != 3) { Kalerror(77, "leaky_clip: Three inputs expected.\n"); return types::Callable::Error; }
    for (types::InternalType* arg : in)
    {
        if (!arg->isDouble() || static_cast<types::Double*>(arg)->getSize() != 1)
        {
            Kalerror(999, "leaky_clip: Real scalars expected.\n");
            return types::Callable::Error;
        }
    }
    auto* clipped = new types::Double(1, 1);
    const double x = static_cast<types::Double*>(in[0])->get(0);
    const double lo = static_cast<types::Double*>(in[1])->get(0);
    const double hi = static_cast<types::Double*>(in[2])->get(0);
    if (lo > hi)
    {
        Kalerror(999, "leaky_clip: The lower bound exceeds the upper bound.\n");
        return types::Callable::Error;  // the fault: clipped is kept
    }
    clipped->get()[0] = std::clamp(x, lo, hi);
    out.push_back(clipped);
    return types::Callable::OK;
}

int spendthrift(char* fname, void* ctx)
{
    KalVar* address = nullptr;
    double n = 0;
    if (!checkInputArgument(ctx, 1, 1) || !checkOutputArgument(ctx, 1, 1)) return 0;
    KalErr record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (getScalarDouble(ctx, address, &n) != 0) { Kalerror(999, "%s: A scalar expected.\n", fname); return 0; }
    for (int k = 0; k < n; ++k)
    {
        if (MyHeapAlloc(1, "broken_gateways", 11 + k % 10) == nullptr)  // the fault: every block is kept
        {
            Kalerror(999, "%s: No more memory.\n", fname);
            return 0;
        }
    }
    const int position = *getNbInputArgument(ctx) + 1;
    createScalarDouble(ctx, position, n);
    *assignOutputVariable(ctx, 1) = position;
    returnArguments(ctx);
    return 0;
}

// Reads a real scalar into x, or reports that it is none.
bool readScalar(char* fname, void* ctx, double& x)
{
    KalVar* address = nullptr;
    KalErr record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return false; }
    if (getScalarDouble(ctx, address, &x) != 0) { Kalerror(999, "%s: A scalar expected.\n", fname); return false; }
    return true;
}

// Hands x back as its one result.
int giveBack(void* ctx, double x)
{
    const int position = *getNbInputArgument(ctx) + 1;
    createScalarDouble(ctx, position, x);
    *assignOutputVariable(ctx, 1) = position;
    returnArguments(ctx);
    return 0;
}

int forgetful(char* fname, void* ctx)
{
    double n = 0;
    if (!checkInputArgument(ctx, 1, 1) || !checkOutputArgument(ctx, 1, 1) || !readScalar(fname, ctx, n)) return 0;
    auto* work = static_cast<char*>(std::malloc(static_cast<std::size_t>(n)));
    if (work == nullptr) { Kalerror(999, "%s: No more memory.\n", fname); return 0; }
    std::memset(work, 0, static_cast<std::size_t>(n));  // the fault: work is never freed
    return giveBack(ctx, n);
}

types::Callable::ReturnValue dropping(std::vector<types::InternalType*>& in, int,
                                      std::vector<types::InternalType*>& out)
{
    char* count = new char[64];  // its input count, as text
    std::snprintf(count, 64, "%zu", in.size());
    auto* value = new types::Double(1, 1);  // the fault: when it throws, count is kept
    value->get()[0] = std::strtod(count, nullptr);
    delete[] count;
    out.push_back(value);
    return types::Callable::OK;
}

int labelling(KalEnv env, int nin, KalValue** in, int, KalOptions, int, KalValue** out)
{
    if (nin != 1) { Kalerror(77, "labelling: One input expected.\n"); return 1; }
    char* label = strdup("labelling: a label of its own");
    if (label == nullptr) { Kalerror(999, "labelling: No more memory.\n"); return 1; }
    if (!kalorix_internal_isDouble_safe(env, in[0]))
    {
        Kalerror(999, "labelling: Doubles expected.\n");
        return 1;  // the fault: label is kept
    }
    std::free(label);
    out[0] = in[0];
    return 0;
}

int caching(char* fname, void* ctx)
{
    static char* cache = nullptr;  // taken once, for every call after
    double x = 0;
    if (!checkInputArgument(ctx, 1, 1) || !checkOutputArgument(ctx, 1, 1) || !readScalar(fname, ctx, x)) return 0;
    if (cache == nullptr)
    {
        cache = static_cast<char*>(std::malloc(4096));
        if (cache == nullptr) { Kalerror(999, "%s: No more memory.\n", fname); return 0; }
        std::memset(cache, 0, 4096);
    }
    return giveBack(ctx, x);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int broken_gateways(const wchar_t* name)
{
    if (std::wcscmp(name, L"leaky_length") == 0) addCStackFunction(L"leaky_length", leakyLength, L"broken_gateways");
    if (std::wcscmp(name, L"lax_sum") == 0) addCStackFunction(L"lax_sum", laxSum, L"broken_gateways");
    if (std::wcscmp(name, L"heedless") == 0) addCStackFunction(L"heedless", heedless, L"broken_gateways");
    if (std::wcscmp(name, L"stalling") == 0) addCStackFunction(L"stalling", stalling, L"broken_gateways");
    if (std::wcscmp(name, L"blind_first") == 0) addCFunction(L"blind_first", blindFirst, L"broken_gateways");
    if (std::wcscmp(name, L"leaky_twice") == 0) addCStackFunction(L"leaky_twice", leakyTwice, L"broken_gateways");
    if (std::wcscmp(name, L"spendthrift") == 0) addCStackFunction(L"spendthrift", spendthrift, L"broken_gateways");
    if (std::wcscmp(name, L"forgetful") == 0) addCStackFunction(L"forgetful", forgetful, L"broken_gateways");
    if (std::wcscmp(name, L"labelling") == 0) addCFunction(L"labelling", labelling, L"broken_gateways");
    if (std::wcscmp(name, L"caching") == 0) addCStackFunction(L"caching", caching, L"broken_gateways");
    if (std::wcscmp(name, L"hoarding") == 0)
    {
        symbol::Context::getInstance()->addFunction(
            types::Function::createFunction(L"hoarding", hoarding, L"broken_gateways"));
    }
    if (std::wcscmp(name, L"leaky_clip") == 0)
    {
        symbol::Context::getInstance()->addFunction(
            types::Function::createFunction(L"leaky_clip", leakyClip, L"broken_gateways"));
    }
    if (std::wcscmp(name, L"dropping") == 0)
    {
        symbol::Context::getInstance()->addFunction(
            types::Function::createFunction(L"dropping", dropping, L"broken_gateways"));
    }
    return 1;
}
