// @NAME@: the registration entry. The host calls @NAME@(L"@NAME@_twice")
// and the like, once for each function it wants; the entry registers that one, on
// its gateway's interface, and nothing for a name it does not know.
#include <cwchar>

#include "addfunction.h"
#include "context.hxx"
#include "gateways.h"
#include "kalorix_entry.h"

KALORIX_ENTRY(@NAME@);

int @NAME@(const wchar_t* name)
{
    if (std::wcscmp(name, L"@NAME@_twice") == 0)
    {
        addCStackFunction(L"@NAME@_twice", kal_@NAME@_twice, L"@NAME@");
    }
    if (std::wcscmp(name, L"@NAME@_twice6") == 0)
    {
        addCFunction(L"@NAME@_twice6", kal_@NAME@_twice6, L"@NAME@");
    }
    if (std::wcscmp(name, L"@NAME@_cpp_twice") == 0)
    {
        symbol::Context::getInstance()->addFunction(
            types::Function::createFunction(L"@NAME@_cpp_twice", kal_@NAME@_cpp_twice, L"@NAME@"));
    }
    return 1;
}
