// The function registry: one function per name, the latest registration wins.
#include "context.hxx"

#include "core/trace.hxx"

namespace symbol
{

Context* Context::getInstance()
{
    static Context instance;
    kal::trace::op([&] { return kal::trace::Line{"symbol::Context::getInstance", "", "the context"}; });
    return &instance;
}

bool Context::addFunction(types::Function* function)
{
    kal::trace::op([&] { return kal::trace::Line{"symbol::Context::addFunction", kal::trace::ref(function), function != nullptr ? "true" : "false"}; });
    if (function == nullptr)
    {
        return false;
    }
    std::unique_ptr<types::Function> owned(function);
    const std::wstring name = owned->getName();
    m_functions[name] = std::move(owned);
    return true;
}

types::Function* Context::getFunction(const std::wstring& name) const
{
    auto found = m_functions.find(name);
    return found == m_functions.end() ? nullptr : found->second.get();
}

const std::map<std::wstring, std::unique_ptr<types::Function>>& Context::functions() const { return m_functions; }

void Context::removeFunction(const std::wstring& name) { m_functions.erase(name); }

void Context::clear() { m_functions.clear(); }

}  // namespace symbol
