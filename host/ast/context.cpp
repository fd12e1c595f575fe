// The function registry: one function per name, the latest registration wins.
// Readers share the lock; a registration takes it alone. Each thread keeps
// its last few lookups, checked against the registry's count of changes,
// so that a session calling the same functions takes no lock while the
// registry stays as it is.
#include "context.hxx"

#include <cstdint>
#include <cstring>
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

// Equal names, compared here two characters (eight bytes) at a time rather
// than by a call to the library: the names a session calls are short, and
// this runs on every call. A string's characters end in a null, so that an
// odd count is read as whole pairs, the last one taking in the null.
bool sameName(const std::wstring& cached, const std::wstring& name)
{
    static_assert(sizeof(std::uint64_t) == 2 * sizeof(wchar_t));
    if (cached.size() != name.size())
    {
        return false;
    }
    const wchar_t* a = cached.data();
    const wchar_t* b = name.data();
    for (std::size_t k = 0; k < name.size(); k += 2)
    {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + k, sizeof x);
        std::memcpy(&y, b + k, sizeof y);
        if (x != y)
        {
            return false;
        }
    }
    return true;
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
    const Entry* last = entries;  // the one found last, checked first
    std::size_t next = 0;  // the one replaced next

    std::shared_ptr<types::Function> find(const std::wstring& name)
    {
        for (std::size_t k = 0; k < size; ++k)
        {
            if (sameName(entries[k].name, name))
            {
                last = &entries[k];
                return entries[k].function.lock();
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
        last = &entries[next];
        next = (next + 1) % size;
    }
};

thread_local Lookups lookups;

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
    m_generation.fetch_add(1, std::memory_order_release);
    return true;
}

// The common case, kept free of calls: the name this thread found last, while
// the registry has not changed since (so that the registry still holds it).
std::shared_ptr<types::Function> Context::getFunction(const std::wstring& name) const
{
    const Lookups& recent = lookups;
    if (recent.generation == m_generation.load(std::memory_order_acquire))
    {
        const Lookups::Entry& last = *recent.last;
        if (sameName(last.name, name))
        {
            if (std::shared_ptr<types::Function> function = last.function.lock())
            {
                return function;
            }
        }
    }
    return lookUp(name);
}

[[gnu::noinline]] std::shared_ptr<types::Function> Context::lookUp(const std::wstring& name) const
{
    Lookups& recent = lookups;
    if (recent.generation == m_generation.load(std::memory_order_acquire))
    {
        if (std::shared_ptr<types::Function> function = recent.find(name))
        {
            return function;
        }
    }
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
