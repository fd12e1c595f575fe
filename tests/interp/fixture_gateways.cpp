// A gateway library of the tests' own, for what the toolbox cannot show: how
// many results a call asks for, whether arguments reach a gateway uncopied,
// and how link treats an entry that registers nothing.
//   fixture_count(...)  nout results, each [number of inputs, nout]
//   fixture_echo(...)   its inputs handed back as they are
//   fixture_fail()      reports error 999
//   fixture_alloc()     1, after a block from the host heap (a fault point)
// Asked for fixture_greedy, the entry registers fixture_count too, as an
// entry must not; asked for any other name, it registers nothing.
#include <cwchar>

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

struct Row
{
    const wchar_t* name;
    types::Function::GW_FUNC gateway;
};

const Row table[] = {
    {L"fixture_count", count},
    {L"fixture_echo", echo},
    {L"fixture_fail", failing},
    {L"fixture_alloc", allocating},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int fixture(const wchar_t* name)
{
    for (const Row& row : table)
    {
        if (std::wcscmp(name, row.name) == 0)
        {
            symbol::Context::getInstance()->addFunction(
                types::Function::createFunction(row.name, row.gateway, L"fixture"));
        }
    }
    if (std::wcscmp(name, L"fixture_greedy") == 0)
    {
        symbol::Context::getInstance()->addFunction(types::Function::createFunction(name, count, L"fixture"));
        symbol::Context::getInstance()->addFunction(types::Function::createFunction(L"fixture_count", count, L"fixture"));
    }
    return 1;
}
