// Help entries by function name, for every session of the process, as the
// registry holds functions for all of them.
#include "interp/help.hxx"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "descriptor.hxx"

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
std::optional<std::pair<std::string, Entry>> declared(std::string_view line)
{
    constexpr std::string_view open = "- `";
    if (!line.starts_with(open)) return std::nullopt;
    const std::size_t close = line.find("`:", open.size());
    if (close == std::string_view::npos) return std::nullopt;
    Entry entry;
    entry.call = line.substr(open.size(), close - open.size());
    const std::size_t start = line.find_first_not_of(' ', close + 2);
    entry.synopsis = start == std::string_view::npos ? "" : line.substr(start);
    const std::size_t paren = entry.call.find('(');
    const std::size_t equals = entry.call.rfind('=', paren);
    std::size_t first = equals == std::string::npos ? 0 : equals + 1;
    first = entry.call.find_first_not_of(' ', first);
    if (paren == std::string::npos || first == std::string::npos || first >= paren) return std::nullopt;
    const std::size_t last = entry.call.find_last_not_of(' ', paren - 1);  // "f (x)" documents f
    return std::pair{entry.call.substr(first, last + 1 - first), entry};
}

// A section as help shows it: its lines, each ended, without blank lines at the end.
std::string shown(std::string_view lines)
{
    while (lines.ends_with("\n\n")) lines.remove_suffix(1);
    std::string text(lines);
    if (!text.empty() && !text.ends_with('\n')) text += '\n';  // the file's last line, unended
    return text;
}

// The whole file, in one read for a file of the size it had when examined.
std::string contents(int fd, std::size_t size)
{
    std::string text(size + 1, '\0');  // one more: the end is seen in the same read
    std::size_t got = 0;
    for (;;)
    {
        if (got == text.size()) text.resize(2 * text.size());  // it grew meanwhile
        const ssize_t read = ::read(fd, text.data() + got, text.size() - got);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) throw Unreadable{Unreadable::Why::System, errno};
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    text.resize(got);
    return text;
}

}  // namespace

void add(const std::filesystem::path& file, const std::filesystem::path& toolbox)
{
    struct stat status{};
    if (::stat(file.c_str(), &status) != 0) throw Unreadable{Unreadable::Why::System, errno};
    if (!S_ISREG(status.st_mode)) throw Unreadable{Unreadable::Why::NotRegular};
    if (static_cast<std::uintmax_t>(status.st_size) > largestFile) throw Unreadable{Unreadable::Why::TooLarge};
    const Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) throw Unreadable{Unreadable::Why::System, errno};
    const std::string text = contents(in.fd, static_cast<std::size_t>(status.st_size));

    // Each section is kept once, however many names it has: a file takes
    // memory in proportion to its size.
    std::map<std::string, Entry> found;
    std::vector<Entry*> inSection;  // the entries of the section being read
    std::size_t sectionStart = 0;
    auto endSection = [&](std::size_t end) {
        const auto section = std::make_shared<const std::string>(
            shown(std::string_view(text).substr(sectionStart, end - sectionStart)));
        for (Entry* entry : inSection) entry->section = section;
        inSection.clear();
        sectionStart = end;
    };
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t lineFeed = text.find('\n', at);
        const std::size_t next = lineFeed == std::string::npos ? text.size() : lineFeed + 1;
        const std::string_view line = std::string_view(text).substr(at, next - at - (lineFeed != std::string::npos));
        if (line.starts_with("## ") || line.starts_with("# "))
        {
            endSection(at);
        }
        if (std::optional<std::pair<std::string, Entry>> entry = declared(line))
        {
            Entry& kept = found[std::move(entry->first)];
            kept = std::move(entry->second);
            inSection.push_back(&kept);
        }
        at = next;
    }
    endSection(text.size());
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
