// Registration of C gateways, through the same function objects as the
// object interface uses.
#include "addfunction.h"

#include "context.hxx"

namespace
{

template <typename Gateway>
int add(const wchar_t* name, Gateway gateway, const wchar_t* library)
{
    if (name == nullptr || gateway == nullptr)
    {
        return 0;
    }
    auto* function = types::Function::createFunction(name, gateway, library != nullptr ? library : L"");
    return symbol::Context::getInstance()->addFunction(function) ? 1 : 0;
}

}  // namespace

extern "C" int addCStackFunction(const wchar_t* name, KalStackGateway gateway, const wchar_t* library)
{
    return add(name, gateway, library);
}

extern "C" int addCFunction(const wchar_t* name, KalValueGateway gateway, const wchar_t* library)
{
    return add(name, gateway, library);
}
