// Small builders of host values, and calls of test gateways through the
// host's own invoke.
#ifndef TREVAK_TESTS_HOST_VALUES_HXX
#define TREVAK_TESTS_HOST_VALUES_HXX

#include <initializer_list>
#include <string>
#include <vector>

#include "api/invoke.hxx"
#include "context.hxx"

namespace trevak::test
{

using kal::api::CallResult;
using kal::api::Value;

// Elements go in by linear index from 0: doubles(1, 2, {1.5, -2}) has 1.5 at 0 and -2 at 1. With
// fewer elements than the shape holds, the rest stay unwritten, so a test must not rely on them;
// set refuses those beyond the shape.
inline Value doubles(int rows, int cols, std::initializer_list<double> elements = {})
{
    auto value = std::make_shared<types::Double>(rows, cols);
    int k = 0;
    for (double element : elements)
    {
        value->set(k++, element);
    }
    return value;
}

// Elements are ints and are stored as given, not reduced to 0 or 1.
inline Value booleans(int rows, int cols, std::initializer_list<int> elements = {})
{
    auto value = std::make_shared<types::Bool>(rows, cols);
    int k = 0;
    for (int element : elements)
    {
        value->set(k++, element);
    }
    return value;
}

inline Value strings(int rows, int cols, std::initializer_list<std::string> elements)
{
    auto value = std::make_shared<types::String>(rows, cols);
    int k = 0;
    for (const std::string& element : elements)
    {
        value->set(k++, element);
    }
    return value;
}

// Registers gateway under name and calls it.
template <typename Gateway>
CallResult call(Gateway gateway, const std::vector<Value>& args, int nout = 1, const std::string& name = "probe")
{
    // Widens char by char, which suits ASCII names only. Registering has to come before the
    // lookup, whose result is dereferenced at once.
    const std::wstring wide(name.begin(), name.end());
    symbol::Context::getInstance()->addFunction(types::Function::createFunction(wide, gateway, L"tests"));
    return kal::api::invoke(*symbol::Context::getInstance()->getFunction(wide), name, args, nout);
}

}  // namespace trevak::test

#endif
