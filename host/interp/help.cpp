// Help entries by function name, for every session of the process, as the
// registry holds functions for all of them.
#include "interp/help.hxx"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace kal::interp::help
{
namespace
{

// A toolbox's reference is a few dozen kilobytes (the bound is in the
// message that refuses a larger file).
constexpr std::uintmax_t largestFile = 4 << 20;

std::mutex lock;
std::map<std::string, Entry> entries;
std::map<std::string, std::filesystem::path> toolboxes;  // of each name linked
std::set<std::filesystem::path> shippingHelp;            // the toolboxes that bound a help file

// "- `[d, n] = foo(m, b)`: synopsis" gives foo; nothing for other lines.
std::optional<std::pair<std::string, Entry>> declared(const std::string& line)
{
    constexpr std::string_view open = "- `";
    if (!line.starts_with(open)) return std::nullopt;
    const std::size_t close = line.find("`:", open.size());
    if (close == std::string::npos) return std::nullopt;
    Entry entry;
    entry.call = line.substr(open.size(), close - open.size());
    const std::size_t start = line.find_first_not_of(' ', close + 2);
    entry.synopsis = start == std::string::npos ? "" : line.substr(start);
    const std::size_t paren = entry.call.find('(');
    const std::size_t equals = entry.call.rfind('=', paren);
    std::size_t first = equals == std::string::npos ? 0 : equals + 1;
    first = entry.call.find_first_not_of(' ', first);
    if (paren == std::string::npos || first == std::string::npos || first >= paren) return std::nullopt;
    const std::size_t last = entry.call.find_last_not_of(' ', paren - 1);  // "f (x)" documents f
    return std::pair{entry.call.substr(first, last + 1 - first), entry};
}

std::string withoutTrailingBlankLines(std::string text)
{
    while (text.ends_with("\n\n")) text.pop_back();
    return text;
}

}  // namespace

void add(const std::filesystem::path& file, const std::filesystem::path& toolbox)
{
    struct stat status{};
    if (::stat(file.c_str(), &status) != 0) throw Unreadable{Unreadable::Why::System, errno};
    if (!S_ISREG(status.st_mode)) throw Unreadable{Unreadable::Why::NotRegular};
    if (static_cast<std::uintmax_t>(status.st_size) > largestFile) throw Unreadable{Unreadable::Why::TooLarge};
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Unreadable{Unreadable::Why::System, errno};

    // Each section is kept once, however many names it has: a file takes
    // memory in proportion to its size.
    std::map<std::string, Entry> found;
    std::vector<Entry*> inSection;  // the entries of the section being read
    std::string section;
    auto endSection = [&] {
        const auto text = std::make_shared<const std::string>(withoutTrailingBlankLines(std::move(section)));
        for (Entry* entry : inSection) entry->section = text;
        inSection.clear();
        section.clear();
    };
    std::string line;
    while (std::getline(in, line))
    {
        if (line.starts_with("## ") || line.starts_with("# "))
        {
            endSection();
        }
        if (std::optional<std::pair<std::string, Entry>> entry = declared(line))
        {
            Entry& kept = found[std::move(entry->first)];
            kept = std::move(entry->second);
            inSection.push_back(&kept);
        }
        section += line + '\n';
    }
    if (in.bad()) throw Unreadable{Unreadable::Why::System, errno};
    endSection();
    const std::lock_guard guard(lock);
    found.merge(entries);  // the names this file does not declare keep their entries
    entries.swap(found);
    shippingHelp.insert(toolbox);
}

void linked(const std::string& name, const std::filesystem::path& toolbox)
{
    const std::lock_guard guard(lock);
    toolboxes[name] = toolbox;
}

std::optional<Entry> find(const std::string& name)
{
    const std::lock_guard guard(lock);
    auto found = entries.find(name);
    return found == entries.end() ? std::nullopt : std::optional(found->second);
}

bool toolboxShipsHelp(const std::string& name)
{
    const std::lock_guard guard(lock);
    auto found = toolboxes.find(name);
    return found != toolboxes.end() && shippingHelp.contains(found->second);
}

}  // namespace kal::interp::help
