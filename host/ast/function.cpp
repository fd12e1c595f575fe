// Function objects: one gateway on one interface, with the names the
// registration gave.
#include "function.hxx"

#include "core/trace.hxx"

namespace
{

// The trace line of a creation; the function reads as "function NAME" in the
// lines that follow.
void traceCreation(const std::wstring& name, const void* gateway, const std::wstring& library,
                   const types::Function* function)
{
    kal::trace::name(function, "function " + kal::trace::quoted(name.c_str()).substr(1));
    kal::trace::emit({"types::Function::createFunction",
                      kal::trace::quoted(name.c_str()) + ", " + kal::trace::function(gateway) + ", " +
                          kal::trace::quoted(library.c_str()),
                      kal::trace::ref(function)});
}

// The function make() gives for gateway, traced; null for a null gateway,
// refused as addCStackFunction and addCFunction refuse one.
template <typename Gateway, typename Make>
types::Function* created(const std::wstring& name, Gateway gateway, const std::wstring& library, Make make)
{
    types::Function* function = gateway != nullptr ? make() : nullptr;
    if (kal::trace::enabled()) traceCreation(name, reinterpret_cast<const void*>(gateway), library, function);
    return function;
}

}  // namespace

namespace types
{

Function::Function(const std::wstring& name, const std::wstring& library, Interface interface)
    : m_name(name), m_module(library), m_interface(interface)
{
}

Function* Function::createFunction(const std::wstring& name, GW_FUNC gateway, const std::wstring& library)
{
    return created(name, gateway, library, [&] {
        auto* function = new Function(name, library, Interface::Object);
        function->m_object = gateway;
        return function;
    });
}

Function* Function::createFunction(const std::wstring& name, GW_STACK_FUNC gateway, const std::wstring& library)
{
    return created(name, gateway, library, [&] {
        auto* function = new Function(name, library, Interface::Stack);
        function->m_stack = gateway;
        return function;
    });
}

Function* Function::createFunction(const std::wstring& name, GW_VALUE_FUNC gateway, const std::wstring& library)
{
    return created(name, gateway, library, [&] {
        auto* function = new Function(name, library, Interface::Value);
        function->m_value = gateway;
        return function;
    });
}

}  // namespace types
