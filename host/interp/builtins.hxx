// The host's own functions, found before any registered one:
//   zeros(d1, ...), ones(d1, ...)   doubles; no argument 1x1, one n x n
//   true(d1, ...), false(d1, ...)   booleans, likewise
//   reshape(x, d1, d2, ...)         same elements, new dimensions
//   complex(re, im)                 element by element, same shapes
//   size(x), typeof(x), disp(x)
//   link(library, entry, names)     load a gateway library, register names
//   bindtextdomain(domain, folder)  where a message domain's catalogues are
//   inject_fault(n)                 the next gateway call fails at its nth fallible operation
//   functions()                     lists the registered functions: library, interface
//   trace(true), trace(false)       the trace of host calls on standard error, on or off
#ifndef KALORIX_INTERP_BUILTINS_HXX
#define KALORIX_INTERP_BUILTINS_HXX

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "api/invoke.hxx"

namespace kal::interp
{

struct CallSite
{
    std::ostream& out;
    std::ostream& err;  // for a line that is no error: what a library's function hides
    const std::filesystem::path& directory;  // where relative paths resolve
};

// Throws ScriptError. Gives no value (disp, link...) or one.
using Builtin = std::vector<api::Value> (*)(const std::string& name, const std::vector<api::Value>& args, int nout,
                                            CallSite& site);

struct BuiltinEntry
{
    std::string_view name;
    Builtin function;
    bool givesValue;  // false for disp, link...: known before the call, so a misuse runs nothing
};

// Null when name is no builtin.
const BuiltinEntry* findBuiltin(std::string_view name);

// Every builtin's name, in the order of the table.
std::vector<std::string_view> builtinNames();

// A name as the registry knows it, decoded as UTF-8 whatever the process
// locale; nothing for bytes that are not UTF-8.
std::optional<std::wstring> widen(std::string_view utf8);

// A registered name as the language writes it, in UTF-8.
std::string narrow(std::wstring_view wide);

}  // namespace kal::interp

#endif
