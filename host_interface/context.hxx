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

namespace symbol
{

class KALORIX_API Context
{
public:
    using Functions = std::map<std::wstring, std::shared_ptr<types::Function>>;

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
    // The rest of a lookup: the thread's other recent ones, then the registry
    // under the lock.
    std::shared_ptr<types::Function> lookUp(const std::wstring& name) const;

    static Context s_instance;  // made as the library loads

    mutable std::shared_mutex m_lock;
    // Hashed: every call looks its name up.
    std::unordered_map<std::wstring, std::shared_ptr<types::Function>> m_functions;
    // Counts the changes of m_functions, so that a thread's recent lookups
    // stay good without the lock for as long as it has not changed.
    std::atomic<unsigned long> m_generation{0};
};

}  // namespace symbol

#endif
