// trevak_cpp: the registration entry of the C++ gateways.
// The host calls trevak_cpp(L"cpp_sum") and the like; a name in the table
// gets a function object on its gateway's interface, under the library name
// "trevak_cpp", added to the host's context. Any other name registers
// nothing. Returns 1 whatever the name.
#include <cwchar>
#include <string>

#include "context.hxx"
#include "kalorix_entry.h"
#include "function.hxx"
#include "gateways.hxx"

KALORIX_ENTRY(trevak_cpp);

namespace
{

struct Row
{
    const wchar_t* name;
    types::Function::GW_STACK_FUNC stack;  // exactly one of stack, object is set
    types::Function::GW_FUNC object;
};

const Row table[] = {
    {L"cpp_find", kal_cpp_find, nullptr},
    {L"cpp_error", nullptr, kal_cpp_error},
    {L"cpp_foo", nullptr, kal_cpp_foo},
    {L"cpp_sum", nullptr, kal_cpp_sum},
    {L"cpp_sub", nullptr, kal_cpp_sub},
    {L"cpp_multiplybypi", nullptr, kal_cpp_multiplybypi},
};

}  // namespace

int trevak_cpp(const wchar_t* name)
{
    for (const Row& row : table)
    {
        if (std::wcscmp(name, row.name) != 0)
        {
            continue;
        }
        const std::wstring library = L"trevak_cpp";
        const std::wstring function = row.name;  // the host keeps its own copies
        types::Function* created = row.stack != nullptr
                                       ? types::Function::createFunction(function, row.stack, library)
                                       : types::Function::createFunction(function, row.object, library);
        symbol::Context::getInstance()->addFunction(created);
    }
    return 1;
}
