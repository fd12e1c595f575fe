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

// The line of a registration, for either kind of C gateway.
template <const char* operation, typename Gateway>
kal::trace::Line describeAdd(const wchar_t* name, Gateway gateway, const wchar_t* library, int added)
{
    return {operation,
            kal::trace::quoted(name) + ", " + kal::trace::function(reinterpret_cast<const void*>(gateway)) + ", " +
                kal::trace::quoted(library),
            std::to_string(added)};
}

constexpr char addStack[] = "addCStackFunction";
constexpr char addValue[] = "addCFunction";

}  // namespace

extern "C" int addCStackFunction(const wchar_t* name, KalStackGateway gateway, const wchar_t* library)
{
    return kal::trace::traced<add<KalStackGateway>, describeAdd<addStack, KalStackGateway>>(name, gateway, library);
}

extern "C" int addCFunction(const wchar_t* name, KalValueGateway gateway, const wchar_t* library)
{
    return kal::trace::traced<add<KalValueGateway>, describeAdd<addValue, KalValueGateway>>(name, gateway, library);
}
