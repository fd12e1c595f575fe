// The function registry: one function per name, the latest registration wins.
// Readers share the lock; a registration takes it alone. Each thread keeps
// its last few lookups, checked against the registry's count of changes,
// so that a session calling the same functions takes no lock while the
// registry stays as it is: a call then costs a compare of the name and a
// copy of the function's handle.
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
    for (std::size_t pair = (name.size() + 1) / 2; pair-- > 0;)  // from the end: names of a family share their start
    {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + 2 * pair, sizeof x);
        std::memcpy(&y, b + 2 * pair, sizeof y);
        if (x != y)
        {
            return false;
        }
    }
    return true;
}

// One of a thread's recent lookups.
struct Found
{
    std::wstring name;
    std::shared_ptr<types::Function> function;
};

// What every lookup reads first: plain values, so that this thread-local
// needs no check that it has been made. The entry is good (and not null)
// while the count is the registry's.
struct LastFound
{
    unsigned long generation = ~0UL;  // of the registry when the entries were found
    const Found* entry = nullptr;
};

thread_local LastFound lastFound;

// A thread's recent lookups, good while the registry has not changed since
// they were found. They hold their functions, so that a hit is a plain copy
// of the handle (no other thread can let go of it in between). While they
// are good the registry holds the same functions; once it has changed, the
// thread lets go of them at its next lookup, its own change or its end, so
// that what a thread keeps of a replaced or removed function is bounded by
// its few entries.
struct Lookups
{
    Lookups() = default;
    ~Lookups() { lastFound = {}; }  // as the thread ends
    Lookups(const Lookups&) = delete;
    Lookups& operator=(const Lookups&) = delete;

    static constexpr std::size_t size = 4;
    Found entries[size];
    std::size_t next = 0;  // the one replaced next

    std::shared_ptr<types::Function> find(const std::wstring& name)
    {
        for (const Found& entry : entries)
        {
            if (entry.function != nullptr && sameName(entry.name, name))
            {
                lastFound.entry = &entry;
                return entry.function;
            }
        }
        return nullptr;
    }
    void forget()
    {
        lastFound = {};
        for (Found& entry : entries)
        {
            entry = Found{};
        }
    }
    void remember(unsigned long now, const std::wstring& name, const std::shared_ptr<types::Function>& function)
    {
        if (lastFound.generation != now)
        {
            forget();
        }
        entries[next] = Found{name, function};
        lastFound = {now, &entries[next]};
        next = (next + 1) % size;
    }
};

// Made by the thread's first lookup, let go of as it ends.
Lookups& ownLookups()
{
    thread_local Lookups lookups;
    return lookups;
}

// A change leaves this thread's lookups stale: it lets go of them at once,
// so that what it replaced or removed goes as soon as the calls running it
// (and the other threads' next lookups) let go of it.
void forgetOwnLookups()
{
    if (lastFound.entry != nullptr)  // else it holds nothing
    {
        ownLookups().forget();
    }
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
    forgetOwnLookups();
    std::shared_ptr<types::Function> owned(function);
    std::shared_ptr<types::Function> replaced;  // released outside the lock
    std::unique_lock lock(m_lock);
    std::shared_ptr<types::Function>& entry = m_functions[owned->getName()];
    replaced = std::exchange(entry, std::move(owned));
    m_generation.fetch_add(1, std::memory_order_release);
    return true;
}

// The common case, kept free of calls: the name this thread found last, while
// the registry has not changed since.
std::shared_ptr<types::Function> Context::getFunction(const std::wstring& name) const
{
    const LastFound& last = lastFound;
    if (last.generation == m_generation.load(std::memory_order_acquire) && sameName(last.entry->name, name))
    {
        return last.entry->function;
    }
    return lookUp(name);
}

[[gnu::noinline]] std::shared_ptr<types::Function> Context::lookUp(const std::wstring& name) const
{
    Lookups& recent = ownLookups();
    if (lastFound.generation == m_generation.load(std::memory_order_acquire))
    {
        if (std::shared_ptr<types::Function> function = recent.find(name))
        {
            return function;
        }
    }
    else
    {
        recent.forget();  // released before the lock is taken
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
    forgetOwnLookups();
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
    forgetOwnLookups();
    decltype(m_functions) removed;
    std::unique_lock lock(m_lock);
    removed.swap(m_functions);
    m_generation.fetch_add(1, std::memory_order_release);
}

}  // namespace symbol
