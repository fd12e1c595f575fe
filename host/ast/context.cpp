// The function registry: one function per name, the latest registration wins.
// Readers share the lock; a registration takes it alone. Each thread keeps
// its last few lookups, checked against the registry's count of changes,
// so that a session calling the same functions takes no lock while the
// registry stays as it is.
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

// A thread's recent lookups. They hold their functions weakly: a function
// the registry has let go of lives only as long as its callers hold it.
struct Lookups
{
    struct Entry
    {
        std::wstring name;
        std::weak_ptr<types::Function> function;
    };
    static constexpr std::size_t size = 4;
    unsigned long generation = ~0UL;  // of the registry when these were found
    Entry entries[size];
    std::size_t next = 0;  // the one replaced next

    std::shared_ptr<types::Function> find(const std::wstring& name) const
    {
        for (const Entry& entry : entries)
        {
            if (entry.name == name)
            {
                return entry.function.lock();
            }
        }
        return nullptr;
    }
    void remember(unsigned long now, const std::wstring& name, const std::shared_ptr<types::Function>& function)
    {
        if (generation != now)
        {
            generation = now;
            for (Entry& entry : entries)
            {
                entry = Entry{};
            }
        }
        entries[next] = Entry{name, function};
        next = (next + 1) % size;
    }
};

thread_local Lookups lookups;

}  // namespace

Context* Context::getInstance()
{
    static Context instance;
    kal::trace::op<describeGetInstance>();
    return &instance;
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
    m_generation.fetch_add(1, std::memory_order_release);
    return true;
}

std::shared_ptr<types::Function> Context::getFunction(const std::wstring& name) const
{
    Lookups& recent = lookups;
    if (recent.generation == m_generation.load(std::memory_order_acquire))
    {
        if (std::shared_ptr<types::Function> function = recent.find(name))
        {
            return function;
        }
    }
    return lookUp(name);
}

[[gnu::noinline]] std::shared_ptr<types::Function> Context::lookUp(const std::wstring& name) const
{
    Lookups& recent = lookups;
    std::shared_lock lock(m_lock);
    auto found = m_functions.find(name);
    if (found == m_functions.end())
    {
        return nullptr;
    }
    recent.remember(m_generation.load(std::memory_order_relaxed), name, found->second);
    return found->second;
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
        m_generation.fetch_add(1, std::memory_order_release);
    }
}

void Context::clear()
{
    decltype(m_functions) removed;
    std::unique_lock lock(m_lock);
    removed.swap(m_functions);
    m_generation.fetch_add(1, std::memory_order_release);
}

}  // namespace symbol
