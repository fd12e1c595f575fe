// A gateway library of the tests' own, for what the toolbox cannot show: how
// many results a call asks for, whether arguments reach a gateway uncopied,
// how link treats an entry that registers nothing, and what the host keeps
// of its own when a gateway writes what it was handed.
//   fixture_count(...)     nout results, each [number of inputs, nout]
//   fixture_echo(...)      its inputs handed back as they are
//   fixture_fail()         reports error 999
//   fixture_alloc()        1, after a block from the host heap (a fault point)
//   fixture_recount(by, ...)  (stack interface) adds by to the input count it
//                          was handed, checks for 1 to 3 inputs and gives the
//                          new count, created at that position
//   fixture_nullcount()    (stack interface) [input count, output slot] as
//                          read from a null context, which it then sets to 77
//   fixture_shape(d1, d2)  a new 1x6 double of 1 to 6, whose dimensions it
//                          then sets to d1 x d2 through getDimsArray
//   fixture_stretch(x)     doubles the first dimension of x; gives 1
//   fixture_null           registered with a null gateway
//   fixture_append(file, text)  1, after appending text and a line feed to
//                          file: a script that edits a file as it runs
// Asked for fixture_greedy, the entry registers fixture_count too, as an
// entry must not; asked for any other name, it registers nothing.
#include <cwchar>
#include <fstream>

#include "api_stack.h"
#include "context.hxx"
#include "function.hxx"
#include "heap.h"
#include "kalerror.h"

namespace
{

using types::Callable;
using types::InternalType;

Callable::ReturnValue count(std::vector<InternalType*>& in, int nout, std::vector<InternalType*>& out)
{
    for (int k = 0; k < nout; ++k)
    {
        auto* value = new types::Double(1, 2);
        value->get()[0] = static_cast<double>(in.size());
        value->get()[1] = nout;
        out.push_back(value);
    }
    return Callable::OK;
}

Callable::ReturnValue echo(std::vector<InternalType*>& in, int nout, std::vector<InternalType*>& out)
{
    if (static_cast<std::size_t>(nout) > in.size())
    {
        Kalerror(78, "fixture_echo: Wrong number of output argument(s): at most %d expected.\n",
                 static_cast<int>(in.size()));
        return Callable::Error;
    }
    out.assign(in.begin(), in.begin() + nout);
    return Callable::OK;
}

Callable::ReturnValue failing(std::vector<InternalType*>&, int, std::vector<InternalType*>&)
{
    Kalerror(999, "fixture_fail: This function always fails.\n");
    return Callable::Error;
}

Callable::ReturnValue allocating(std::vector<InternalType*>&, int, std::vector<InternalType*>& out)
{
    char* block = MyHeapAlloc(16, __FILE__, __LINE__);
    if (block == nullptr)
    {
        Kalerror(999, "fixture_alloc: No more memory.\n");
        return Callable::Error;
    }
    MyHeapFree(block, __FILE__, __LINE__);
    auto* value = new types::Double(1, 1);
    value->get()[0] = 1;
    out.push_back(value);
    return Callable::OK;
}

Callable::ReturnValue shape(std::vector<InternalType*>& in, int, std::vector<InternalType*>& out)
{
    auto* value = new types::Double(1, 6);
    for (int k = 0; k < 6; ++k)
    {
        value->get()[k] = k + 1;
    }
    value->getDimsArray()[0] = static_cast<int>(static_cast<types::Double*>(in.at(0))->get(0));
    value->getDimsArray()[1] = static_cast<int>(static_cast<types::Double*>(in.at(1))->get(0));
    out.push_back(value);
    return Callable::OK;
}

Callable::ReturnValue stretch(std::vector<InternalType*>& in, int, std::vector<InternalType*>& out)
{
    static_cast<types::GenericType*>(in.at(0))->getDimsArray()[0] *= 2;
    auto* one = new types::Double(1, 1);
    one->get()[0] = 1;
    out.push_back(one);
    return Callable::OK;
}

int recount(char* fname, void* ctx)
{
    KalVar* address = nullptr;
    double by = 0;
    KalErr record = getVarAddressFromPosition(ctx, 1, &address);
    if (record.iErr) { printError(&record, 0); return 0; }
    if (getScalarDouble(ctx, address, &by)) { Kalerror(999, "%s: A scalar expected.\n", fname); return 0; }
    int* count = getNbInputArgument(ctx);
    *count += static_cast<int>(by);
    if (!checkInputArgument(ctx, 1, 3)) return 0;  // counts the inputs there are
    createScalarDouble(ctx, *count, *count);  // its answer goes unread
    *assignOutputVariable(ctx, 1) = *count;
    returnArguments(ctx);
    return 0;
}

int nullCount(char*, void* ctx)
{
    int* count = getNbInputArgument(nullptr);
    int* slot = assignOutputVariable(nullptr, 1);
    const double read[] = {static_cast<double>(*count), static_cast<double>(*slot)};
    *count = 77;
    *slot = 77;
    const int position = *getNbInputArgument(ctx) + 1;
    createMatrixOfDouble(ctx, position, 1, 2, read);
    *assignOutputVariable(ctx, 1) = position;
    returnArguments(ctx);
    return 0;
}

Callable::ReturnValue append(std::vector<InternalType*>& in, int, std::vector<InternalType*>& out)
{
    const auto* file = static_cast<types::String*>(in.at(0));
    const auto* text = static_cast<types::String*>(in.at(1));
    std::ofstream(file->get(0), std::ios::app) << text->get(0) << '\n';
    auto* one = new types::Double(1, 1);
    one->get()[0] = 1;
    out.push_back(one);
    return Callable::OK;
}

struct Row
{
    const wchar_t* name;
    types::Function::GW_FUNC object;  // one of object, stack is set, but for fixture_null
    types::Function::GW_STACK_FUNC stack = nullptr;
};

const Row table[] = {
    {L"fixture_count", count},
    {L"fixture_echo", echo},
    {L"fixture_fail", failing},
    {L"fixture_alloc", allocating},
    {L"fixture_shape", shape},
    {L"fixture_stretch", stretch},
    {L"fixture_recount", nullptr, recount},
    {L"fixture_nullcount", nullptr, nullCount},
    {L"fixture_null", nullptr},
    {L"fixture_append", append},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int fixture(const wchar_t* name)
{
    for (const Row& row : table)
    {
        if (std::wcscmp(name, row.name) == 0)
        {
            symbol::Context::getInstance()->addFunction(
                row.stack != nullptr ? types::Function::createFunction(row.name, row.stack, L"fixture")
                                     : types::Function::createFunction(row.name, row.object, L"fixture"));
        }
    }
    if (std::wcscmp(name, L"fixture_greedy") == 0)
    {
        symbol::Context::getInstance()->addFunction(types::Function::createFunction(name, count, L"fixture"));
        symbol::Context::getInstance()->addFunction(types::Function::createFunction(L"fixture_count", count, L"fixture"));
    }
    return 1;
}
