// @NAME@: the registration entry. The host calls @NAME@(L"twice") and the
// like, once for each function it wants; the entry registers that one, on
// its gateway's interface, and nothing for a name it does not know.
#include <cwchar>

#include "addfunction.h"
#include "context.hxx"
#include "gateways.h"
#include "kalorix_entry.h"

KALORIX_ENTRY(@NAME@);

int @NAME@(const wchar_t* name)
{
    if (std::wcscmp(name, L"twice") == 0)
    {
        addCStackFunction(L"twice", kal_twice, L"@NAME@");
    }
    if (std::wcscmp(name, L"twice6") == 0)
    {
        addCFunction(L"twice6", kal_twice6, L"@NAME@");
    }
    if (std::wcscmp(name, L"cpp_twice") == 0)
    {
        symbol::Context::getInstance()->addFunction(
            types::Function::createFunction(L"cpp_twice", kal_cpp_twice, L"@NAME@"));
    }
    return 1;
}
