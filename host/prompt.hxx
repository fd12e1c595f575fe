// The interactive prompt's line editing: Tab completes the names a statement
// can use, Ctrl-C drops what is being typed, and each statement is kept in
// the history as one entry, in a file that stays bounded.
#ifndef KALORIX_PROMPT_HXX
#define KALORIX_PROMPT_HXX

#include <signal.h>

#include <filesystem>
#include <string>

#include "interp/session.hxx"

namespace kal
{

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
    // line editing and the SIGINT handler belong to the process.
    Prompt(const interp::Session& session, std::filesystem::path history);
    ~Prompt();
    Prompt(const Prompt&) = delete;
    Prompt& operator=(const Prompt&) = delete;

    Read read(const char* prompt, std::string& line);

    // statement: as typed, over one line or several.
    void remember(std::string statement);

    static constexpr int historySize = 1000;

private:
    std::filesystem::path m_history;
    struct sigaction m_previous = {};
};

}  // namespace kal

#endif
