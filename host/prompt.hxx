// The interactive prompt's line editing: Tab completes the names a statement
// can use, Ctrl-C drops what is being typed, and each statement is kept in
// the history as one entry, in a file that stays bounded and that prompts
// running at the same time share.
#ifndef KALORIX_PROMPT_HXX
#define KALORIX_PROMPT_HXX

#include <signal.h>
#include <sys/stat.h>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "interp/session.hxx"

namespace kal
{

// The file the history is kept in. Each prompt adds its entries under a lock
// on the file, and the file keeps the newest entries, at most `entries` of
// them and `bytes` long at most. It is read when opened and afterwards only
// when another prompt has changed it. Anything that goes wrong with it is one
// warning on standard error, and the file is left alone from then on.
class HistoryFile
{
public:
    // path: none when empty.
    HistoryFile(std::filesystem::path path, std::size_t entries, std::size_t bytes);

    // What it held when opened, oldest first.
    std::vector<std::string> statements() const;

    // statement: one line or several, without a final line feed. One longer
    // than the file may be is not kept in it.
    void add(const std::string& statement);

private:
    void load(int fd, const struct stat& now);
    void replace();
    void giveUp(const std::string& warning);

    std::filesystem::path m_path;  // none once given up on
    std::size_t m_most;
    std::size_t m_mostBytes;
    std::deque<std::string> m_entries;  // as the file keeps them
    std::size_t m_bytes = 0;            // theirs together
    std::optional<struct stat> m_seen;  // the file as this prompt last read or wrote it
};

class Prompt
{
public:
    enum class Read
    {
        Line,
        Dropped,  // Ctrl-C: what was typed is gone
        End       // Ctrl-D, or standard input closed
    };

    // Completes session's variables as well as functions. history: the file the
    // entries are kept in, none when empty. Only one Prompt may live at a time:
    // line editing and the SIGINT and SIGXFSZ actions belong to the process.
    Prompt(const interp::Session& session, std::filesystem::path history);
    ~Prompt();
    Prompt(const Prompt&) = delete;
    Prompt& operator=(const Prompt&) = delete;

    Read read(const char* prompt, std::string& line);

    // statement: as typed, over one line or several.
    void remember(std::string statement);

    static constexpr int historySize = 1000;
    static constexpr std::size_t historyBytes = std::size_t{8} << 20;

private:
    HistoryFile m_history;
    struct sigaction m_previousInterrupt = {};
    struct sigaction m_previousFileSize = {};
};

}  // namespace kal

#endif
