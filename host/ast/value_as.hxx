// How the host asks what a value is: through the object interface's own
// predicates, as a gateway does. Each of the host's value classes answers
// one of them; a value that answers none (a class of a gateway's own) is
// none of the host's, and has no shape the host reads.
#ifndef KALORIX_AST_VALUE_AS_HXX
#define KALORIX_AST_VALUE_AS_HXX

#include <type_traits>

#include "types.hxx"

namespace kal::ast
{

// The value as a T (types::Double, types::Bool, types::String, or
// types::GenericType for any of the three, const or not), or null when it is
// not one, or null itself.
template <typename T, typename From>
T* as(From* value)
{
    using Class = std::remove_const_t<T>;
    if (value == nullptr)
    {
        return nullptr;
    }
    bool is = false;
    if constexpr (std::is_same_v<Class, types::Double>)
    {
        is = value->isDouble();
    }
    else if constexpr (std::is_same_v<Class, types::Bool>)
    {
        is = value->isBool();
    }
    else if constexpr (std::is_same_v<Class, types::String>)
    {
        is = value->isString();
    }
    else
    {
        static_assert(std::is_same_v<Class, types::GenericType>, "a class of the host's values");
        is = value->isDouble() || value->isBool() || value->isString();
    }
    return is ? static_cast<T*>(value) : nullptr;
}

}  // namespace kal::ast

#endif
