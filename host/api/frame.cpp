// What the three interfaces' frames share: the values a call makes, and how
// they and the inputs become results.
#include <libintl.h>

#include <cstdio>

#include "api/frames.hxx"
#include "ast/value_as.hxx"

namespace kal::api
{

types::InternalType* OwningFrame::keep(Value value)
{
    types::InternalType* kept = value.get();
    m_made.push_back(std::move(value));
    return kept;
}

void OwningFrame::adopt(types::InternalType* value)
{
    if (value != nullptr && find(value) == nullptr)
    {
        m_made.push_back(Value(value));
    }
}

types::InternalType* OwningFrame::find(const void* address) const
{
    if (address == nullptr)
    {
        return nullptr;
    }
    for (const Value& arg : args())
    {
        if (arg.get() == address)
        {
            return arg.get();
        }
    }
    for (const Value& made : m_made)
    {
        if (made.get() == address)
        {
            return made.get();
        }
    }
    return nullptr;
}

Value OwningFrame::result(const void* address) const
{
    if (address == nullptr)
    {
        return nullptr;
    }
    for (const Value& arg : args())
    {
        if (arg.get() == address)
        {
            return arg;
        }
    }
    for (const Value& made : m_made)
    {
        if (made.get() == address)
        {
            return made;
        }
    }
    return nullptr;
}

output::Error contractError(const std::string& name, const char* format, int number)
{
    char text[512];
    std::snprintf(text, sizeof text, gettext(format), name.c_str(), number);
    return output::Error{errors::ContractError, std::string(text) + "\n"};
}

}  // namespace kal::api
