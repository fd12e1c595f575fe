// Help entries by function name, for every session of the process, as the
// registry holds functions for all of them.
#include "interp/help.hxx"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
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
    return std::pair{entry.call.substr(first, paren - first), entry};
}

std::string withoutTrailingBlankLines(std::string text)
{
    while (text.ends_with("\n\n")) text.pop_back();
    return text;
}

}  // namespace

void add(const std::filesystem::path& file)
{
    struct stat status{};
    if (::stat(file.c_str(), &status) != 0) throw Unreadable{Unreadable::Why::System, errno};
    if (!S_ISREG(status.st_mode)) throw Unreadable{Unreadable::Why::NotRegular};
    if (static_cast<std::uintmax_t>(status.st_size) > largestFile) throw Unreadable{Unreadable::Why::TooLarge};
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Unreadable{Unreadable::Why::System, errno};

    std::vector<std::pair<std::string, Entry>> found;
    std::size_t sectionStart = 0;  // in found: the entries of the section being read
    std::string section;
    auto endSection = [&] {
        for (std::size_t i = sectionStart; i < found.size(); ++i) found[i].second.text = withoutTrailingBlankLines(section);
        sectionStart = found.size();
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
            found.push_back(std::move(*entry));
        }
        section += line + '\n';
    }
    if (in.bad()) throw Unreadable{Unreadable::Why::System, errno};
    endSection();
    const std::lock_guard guard(lock);
    for (auto& [name, entry] : found) entries[name] = std::move(entry);
}

std::optional<Entry> find(const std::string& name)
{
    const std::lock_guard guard(lock);
    auto found = entries.find(name);
    return found == entries.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace kal::interp::help
