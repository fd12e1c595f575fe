// The host's function registry. Safe to use from several threads: one may
// register while others call, and a function looked up stays alive for as
// long as the caller holds it, even if its name is registered again.
#ifndef KALORIX_CONTEXT_HXX
#define KALORIX_CONTEXT_HXX

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "function.hxx"
#include "kalorix_export.h"
#include "kalorix_version.h"

namespace symbol
{

class KALORIX_API Context
{
public:
    using Functions = std::map<std::wstring, std::shared_ptr<types::Function>>;

    // A caller's own lookup of one name, for a caller that calls the name
    // again and again: get() gives the function registered under the name
    // as the registry now stands.
    //
    // It holds what it found: what get() returned lives at least until the
    // next get() on the same lookup or the lookup's end, whatever any thread
    // does to the registry meanwhile. So a lookup may keep a function that was
    // replaced or removed alive until then. Used by one thread at a time.
    class KALORIX_API Lookup
    {
    public:
        explicit Lookup(std::wstring name);

        // Null when no function has the name.
        const types::Function* get()
        {
            if (m_changes == s_instance.m_changes.load(std::memory_order_acquire))
            {
                return m_function.get();
            }
            return refresh();
        }
        const std::wstring& name() const { return m_name; }

    private:
        const types::Function* refresh();

        std::wstring m_name;
        std::shared_ptr<types::Function> m_function;  // null when none
        unsigned long m_changes;                      // the registry's count when m_function was found
    };

    static Context* getInstance();

    // Takes ownership; a function of the same name is replaced (calls running
    // the old one finish with it). False for a null function.
    bool addFunction(types::Function* function);

    // Null when no function has that name. Hold the result for the call.
    std::shared_ptr<types::Function> getFunction(const std::wstring& name) const;
    // A copy of the registry as it stands, by name.
    Functions functions() const;
    void removeFunction(const std::wstring& name);
    void clear();

private:
    Context() = default;

    static Context s_instance;  // made as the library loads

    mutable std::shared_mutex m_lock;
    std::unordered_map<std::wstring, std::shared_ptr<types::Function>> m_functions;
    // Counts the changes of m_functions, so that a Lookup stays good without
    // the lock for as long as it has not changed. Changed under the lock,
    // with release order, so that a Lookup's acquire sees the change.
    std::atomic<unsigned long> m_changes{0};
};

}  // namespace symbol

#endif
