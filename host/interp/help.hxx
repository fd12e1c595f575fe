// The help that toolboxes ship: Markdown files whose "## " sections document
// the functions that their lines "- `call`: synopsis" name, e.g.
//   ## Sums and differences
//   - `c_sum(a, b)`: the sum of two real scalars
//   ... what they take, give and how they fail, with an example ...
// help("c_sum") shows the section; functions() shows the synopsis.
#ifndef KALORIX_INTERP_HELP_HXX
#define KALORIX_INTERP_HELP_HXX

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kal::interp::help
{

struct Entry
{
    std::string call;      // as written: "[d, n] = foo(m, b)"
    std::string synopsis;  // one line
    std::shared_ptr<const std::string> section;  // the whole section, its heading first; one for all its names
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

// A function's toolbox is the folder its loader runs from: the loader links
// the toolbox's libraries and binds its help files from there.

// Adds the entries of a help file that the toolbox of that folder ships; an
// entry for a name already known replaces it. Throws Unreadable when the
// file cannot be read whole. Time and memory go with the file's size.
void add(const std::filesystem::path& file, const std::filesystem::path& toolbox);

// The function name was linked by the toolbox of that folder.
void linked(const std::string& name, const std::filesystem::path& toolbox);

std::optional<Entry> find(const std::string& name);

// True when the toolbox that linked name last ships a help file.
bool toolboxShipsHelp(const std::string& name);

}  // namespace kal::interp::help

#endif
