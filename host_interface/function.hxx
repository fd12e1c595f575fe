// The host's function objects: what a registration entry creates for one
// gateway, on one of the three interfaces.
#ifndef KALORIX_FUNCTION_HXX
#define KALORIX_FUNCTION_HXX

#include <string>
#include <vector>

#include "api_stack.h"
#include "api_value.h"
#include "kalorix_export.h"
#include "kalorix_version.h"
#include "types.hxx"

namespace types
{

class KALORIX_API Callable
{
public:
    enum ReturnValue
    {
        OK = 0,
        Error = 2  // already reported through Kalerror
    };
};

class KALORIX_API Function : public Callable
{
public:
    typedef ReturnValue (*GW_FUNC)(std::vector<InternalType*>& in, int retCount, std::vector<InternalType*>& out);
    typedef KalStackGateway GW_STACK_FUNC;
    typedef KalValueGateway GW_VALUE_FUNC;

    enum class Interface
    {
        Stack,
        Value,
        Object
    };

    // A new function object, for the caller to hand to symbol::Context; null
    // for a null gateway.
    static Function* createFunction(const std::wstring& name, GW_FUNC gateway, const std::wstring& library);
    static Function* createFunction(const std::wstring& name, GW_STACK_FUNC gateway, const std::wstring& library);
    static Function* createFunction(const std::wstring& name, GW_VALUE_FUNC gateway, const std::wstring& library);

    const std::wstring& getName() const { return m_name; }
    const std::wstring& getModule() const { return m_module; }  // the library name given at registration
    Interface getInterface() const { return m_interface; }

    // The gateway of the function's interface; the other two are null.
    GW_FUNC objectGateway() const { return m_object; }
    GW_STACK_FUNC stackGateway() const { return m_stack; }
    GW_VALUE_FUNC valueGateway() const { return m_value; }

private:
    Function(const std::wstring& name, const std::wstring& library, Interface interface);

    std::wstring m_name;
    std::wstring m_module;
    Interface m_interface;
    GW_FUNC m_object = nullptr;
    GW_STACK_FUNC m_stack = nullptr;
    GW_VALUE_FUNC m_value = nullptr;
};

}  // namespace types

#endif
