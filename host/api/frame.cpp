// What the three interfaces' frames share: the values a call makes, and how
// they and the inputs become results.
#include <libintl.h>

#include <cstdio>

#include "api/frames.hxx"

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

output::Error contractError(const std::string& name, const char* format, int number)
{
    char text[512];
    std::snprintf(text, sizeof text, gettext(format), name.c_str(), number);
    return output::Error{errors::ContractError, std::string(text) + "\n"};
}

}  // namespace kal::api
