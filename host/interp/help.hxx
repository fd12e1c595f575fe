// The help that toolboxes ship: Markdown files whose "## " sections document
// the functions that their lines "- `call`: synopsis" name, e.g.
//   ## Sums and differences
//   - `c_sum(a, b)`: the sum of two real scalars
//   ... what they take, give and how they fail, with an example ...
// help("c_sum") shows the section; functions() shows the synopsis.
#ifndef KALORIX_INTERP_HELP_HXX
#define KALORIX_INTERP_HELP_HXX

#include <filesystem>
#include <optional>
#include <string>

namespace kal::interp::help
{

struct Entry
{
    std::string call;      // as written: "[d, n] = foo(m, b)"
    std::string synopsis;  // one line
    std::string text;      // the whole section, its heading first
};

// Why a help file could not be added.
struct Unreadable
{
    enum class Why
    {
        System,      // error holds the errno
        NotRegular,  // a folder, a pipe, a device
        TooLarge     // over the bound a reference needs
    };
    Why why;
    int error = 0;
};

// Adds the entries of a help file; an entry for a name already known
// replaces it. Throws Unreadable when the file cannot be read whole.
void add(const std::filesystem::path& file);

std::optional<Entry> find(const std::string& name);

}  // namespace kal::interp::help

#endif
