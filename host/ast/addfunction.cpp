// Registration of C gateways, through the same function objects as the
// object interface uses.
#include "addfunction.h"

#include "context.hxx"
#include "core/trace.hxx"

namespace
{

template <typename Gateway>
int add(const wchar_t* name, Gateway gateway, const wchar_t* library)
{
    const kal::trace::Quiet quiet;  // the function object and the registry are the host's work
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
    const int added = add(name, gateway, library);
    kal::trace::op([](const wchar_t* name_, KalStackGateway gateway_, const wchar_t* library_, int added_) { return kal::trace::Line{"addCStackFunction", kal::trace::quoted(name_) + ", " + kal::trace::function(reinterpret_cast<const void*>(gateway_)) + ", " + kal::trace::quoted(library_), std::to_string(added_)}; }, name, gateway, library, added);
    return added;
}

extern "C" int addCFunction(const wchar_t* name, KalValueGateway gateway, const wchar_t* library)
{
    const int added = add(name, gateway, library);
    kal::trace::op([](const wchar_t* name_, KalValueGateway gateway_, const wchar_t* library_, int added_) { return kal::trace::Line{"addCFunction", kal::trace::quoted(name_) + ", " + kal::trace::function(reinterpret_cast<const void*>(gateway_)) + ", " + kal::trace::quoted(library_), std::to_string(added_)}; }, name, gateway, library, added);
    return added;
}
