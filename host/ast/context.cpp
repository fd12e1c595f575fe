// The function registry: one function per name, the latest registration wins.
// Readers share the lock; a change takes it alone and counts itself, so that
// a caller's Lookup knows without the lock whether what it holds is still
// what the registry holds.
#include "context.hxx"

#include <mutex>
#include <utility>

#include "core/trace.hxx"

namespace symbol
{
namespace
{

kal::trace::Line describeGetInstance() { return {"symbol::Context::getInstance", "", "the context"}; }

kal::trace::Line describeAddFunction(const types::Function* function)
{
    return {"symbol::Context::addFunction", kal::trace::ref(function), function != nullptr ? "true" : "false"};
}

}  // namespace

// Made as the library loads, before anything can register: getInstance is
// then a plain address, with no check that it has been made.
Context Context::s_instance;

Context* Context::getInstance()
{
    kal::trace::op<describeGetInstance>();
    return &s_instance;
}

bool Context::addFunction(types::Function* function)
{
    kal::trace::op<describeAddFunction>(function);
    if (function == nullptr)
    {
        return false;
    }
    std::shared_ptr<types::Function> owned(function);
    std::shared_ptr<types::Function> replaced;  // released outside the lock
    std::unique_lock lock(m_lock);
    std::shared_ptr<types::Function>& entry = m_functions[owned->getName()];
    replaced = std::exchange(entry, std::move(owned));
    m_changes.fetch_add(1, std::memory_order_release);
    return true;
}

std::shared_ptr<types::Function> Context::getFunction(const std::wstring& name) const
{
    std::shared_lock lock(m_lock);
    auto found = m_functions.find(name);
    return found == m_functions.end() ? nullptr : found->second;
}

Context::Lookup::Lookup(std::wstring name) : m_name(std::move(name)) { refresh(); }

// Out of line: taken only after the registry has changed.
const types::Function* Context::Lookup::refresh()
{
    std::shared_ptr<types::Function> previous;  // let go of outside the lock
    {
        const Context& registry = s_instance;
        std::shared_lock lock(registry.m_lock);
        auto found = registry.m_functions.find(m_name);
        previous = std::exchange(m_function, found == registry.m_functions.end() ? nullptr : found->second);
        m_changes = registry.m_changes.load(std::memory_order_relaxed);  // the lock orders it with the map
    }
    return m_function.get();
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
        m_changes.fetch_add(1, std::memory_order_release);
    }
}

void Context::clear()
{
    decltype(m_functions) removed;
    std::unique_lock lock(m_lock);
    removed.swap(m_functions);
    m_changes.fetch_add(1, std::memory_order_release);
}

}  // namespace symbol
