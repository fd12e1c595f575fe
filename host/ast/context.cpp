// The function registry: one function per name, the latest registration wins.
// Readers share the lock; a registration takes it alone.
#include "context.hxx"

#include <mutex>
#include <utility>
#include "core/trace.hxx"

namespace symbol
{

Context* Context::getInstance()
{
    static Context instance;
    kal::trace::op([]() { return kal::trace::Line{"symbol::Context::getInstance", "", "the context"}; });
    return &instance;
}

bool Context::addFunction(types::Function* function)
{
    kal::trace::op([](const types::Function* function_) { return kal::trace::Line{"symbol::Context::addFunction", kal::trace::ref(function_), function_ != nullptr ? "true" : "false"}; }, function);
    if (function == nullptr)
    {
        return false;
    }
    std::shared_ptr<types::Function> owned(function);
    std::shared_ptr<types::Function> replaced;  // released outside the lock
    std::unique_lock lock(m_lock);
    std::shared_ptr<types::Function>& entry = m_functions[owned->getName()];
    replaced = std::exchange(entry, std::move(owned));
    return true;
}

std::shared_ptr<types::Function> Context::getFunction(const std::wstring& name) const
{
    std::shared_lock lock(m_lock);
    auto found = m_functions.find(name);
    return found == m_functions.end() ? nullptr : found->second;
}

Context::Functions Context::functions() const
{
    std::shared_lock lock(m_lock);
    return Functions(m_functions.begin(), m_functions.end());
}

void Context::removeFunction(const std::wstring& name)
{
    std::shared_ptr<types::Function> removed;
    std::unique_lock lock(m_lock);
    if (auto found = m_functions.find(name); found != m_functions.end())
    {
        removed = std::move(found->second);
        m_functions.erase(found);
    }
}

void Context::clear()
{
    decltype(m_functions) removed;
    std::unique_lock lock(m_lock);
    removed.swap(m_functions);
}

}  // namespace symbol
