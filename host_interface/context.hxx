// The host's function registry.
#ifndef KALORIX_CONTEXT_HXX
#define KALORIX_CONTEXT_HXX

#include <map>
#include <memory>
#include <string>

#include "function.hxx"
#include "kalorix_export.h"

namespace symbol
{

class KALORIX_API Context
{
public:
    static Context* getInstance();

    // Takes ownership; a function of the same name is replaced. False for a
    // null function.
    bool addFunction(types::Function* function);

    // Null when no function has that name.
    types::Function* getFunction(const std::wstring& name) const;
    const std::map<std::wstring, std::unique_ptr<types::Function>>& functions() const;
    void removeFunction(const std::wstring& name);
    void clear();

private:
    Context() = default;

    std::map<std::wstring, std::unique_ptr<types::Function>> m_functions;
};

}  // namespace symbol

#endif
