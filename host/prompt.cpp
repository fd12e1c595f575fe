#include "prompt.hxx"

#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "context.hxx"
#include "interp/builtins.hxx"
#include "interp/interrupt.hxx"

namespace kal
{
namespace
{

// Readline calls back through plain functions, so what they need is here.
const interp::Session* completing = nullptr;
std::vector<std::string> matches;
std::optional<std::string> typed;  // the line the handler was given; none at end of input
bool lineDone = false;

void onInterrupt(int) { interp::requestInterrupt(); }

// The names a statement can use that begin with prefix: variables, the
// host's own functions and the registered ones, sorted, each once.
std::vector<std::string> namesStartingWith(const std::string& prefix)
{
    std::vector<std::string> names = completing->variableNames();
    for (std::string_view builtin : interp::builtinNames())
    {
        names.emplace_back(builtin);
    }
    for (const auto& entry : symbol::Context::getInstance()->functions())
    {
        names.push_back(interp::narrow(entry.first));
    }
    std::erase_if(names, [&](const std::string& name) { return name.rfind(prefix, 0) != 0; });
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

char* nextMatch(const char* text, int state)
{
    if (state == 0)
    {
        matches = namesStartingWith(text);
        std::reverse(matches.begin(), matches.end());  // taken from the back
    }
    if (matches.empty())
    {
        return nullptr;
    }
    char* match = strdup(matches.back().c_str());  // readline frees it
    matches.pop_back();
    return match;
}

char** complete(const char* text, int, int)
{
    rl_attempted_completion_over = 1;       // names only: never file names
    rl_completion_append_character = '\0';  // a name goes on with ( or an operator, not always a blank
    if (rl_completion_quote_character != 0)
    {
        return nullptr;  // inside a string
    }
    return rl_completion_matches(text, nextMatch);
}

void onLine(char* line)
{
    typed = line == nullptr ? std::nullopt : std::optional<std::string>(line);
    std::free(line);
    lineDone = true;
    rl_callback_handler_remove();  // the caller shows the next prompt
}

bool isTimestamp(const std::string& line)
{
    return line.size() > 1 && line[0] == '#' && line.find_first_not_of("0123456789", 1) == std::string::npos;
}

// Cuts the history file back to its newest entries. Readline's own cut
// counts lines, and so would split an entry of several lines. The file is
// replaced whole, so that a session killed meanwhile leaves one or the other.
void keepNewest(const std::filesystem::path& file, std::size_t entries)
{
    std::vector<std::string> lines;
    std::vector<std::size_t> starts;  // where each entry begins
    std::ifstream in(file);
    for (std::string line; std::getline(in, line); lines.push_back(std::move(line)))
    {
        if (isTimestamp(line) || starts.empty() || !isTimestamp(lines[starts.back()]))
        {
            starts.push_back(lines.size());  // a line of its own unless under a timestamp
        }
    }
    if (starts.size() <= entries)
    {
        return;
    }
    std::filesystem::path kept = file;
    kept += ".new";
    std::ofstream out(kept);
    for (std::size_t i = starts[starts.size() - entries]; i < lines.size(); ++i)
    {
        out << lines[i] << '\n';
    }
    out.close();
    std::error_code error;
    if (out)
    {
        std::filesystem::rename(kept, file, error);
    }
    else
    {
        std::filesystem::remove(kept, error);
    }
}

}  // namespace

Prompt::Prompt(const interp::Session& session, std::filesystem::path history) : m_history(std::move(history))
{
    completing = &session;
    rl_readline_name = "kalorix";
    rl_attempted_completion_function = complete;
    rl_basic_word_break_characters = const_cast<char*>(" \t\n\"#,;=()[]");
    rl_completer_quote_characters = "\"";
    rl_catch_signals = 0;  // Ctrl-C is ours, see read()

    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a statement's reads and writes go on; read() waits in ppoll, never restarted
    sigaction(SIGINT, &action, &m_previous);

    // Timestamps (lines "#" and digits) mark where an entry begins, so that
    // one of several lines reads back as one; readline joins the lines of an
    // entry when the file begins with a timestamp, and only then, so that a
    // file of one entry a line reads back as it was meant.
    history_comment_char = '#';
    history_write_timestamps = 1;
    stifle_history(historySize);
    if (!m_history.empty())
    {
        read_history(m_history.c_str());
    }
}

Prompt::~Prompt()
{
    sigaction(SIGINT, &m_previous, nullptr);
    completing = nullptr;
}

Prompt::Read Prompt::read(const char* prompt, std::string& line)
{
    // SIGINT is let through only while waiting for a key, so that a Ctrl-C
    // can never slip in between the look at the flag and the wait.
    sigset_t interrupt;
    sigset_t waiting;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &waiting);
    interp::takeInterrupt();  // one pressed while nothing could honour it is void

    lineDone = false;
    typed.reset();
    rl_callback_handler_install(prompt, onLine);
    Read outcome = Read::End;
    while (!lineDone)
    {
        if (interp::takeInterrupt())
        {
            rl_echo_signal_char(SIGINT);
            rl_free_line_state();
            rl_callback_sigcleanup();
            rl_crlf();
            rl_callback_handler_remove();
            using_history();  // the next Ctrl-P starts again from the newest entry
            outcome = Read::Dropped;
            break;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ppoll(&input, 1, nullptr, &waiting);
        if (ready > 0)
        {
            rl_callback_read_char();
        }
        else if (ready < 0 && errno != EINTR)
        {
            rl_callback_handler_remove();
            break;
        }
    }
    if (lineDone && typed)
    {
        line = std::move(*typed);
        outcome = Read::Line;
    }
    sigprocmask(SIG_SETMASK, &waiting, nullptr);
    return outcome;
}

void Prompt::remember(std::string statement)
{
    while (!statement.empty() && statement.back() == '\n')
    {
        statement.pop_back();
    }
    if (statement.find_first_not_of(" \t\n") == std::string::npos)
    {
        return;
    }
    add_history(statement.c_str());
    if (m_history.empty())
    {
        return;
    }
    // At once, so that a session killed by a signal keeps its history; cut
    // back at once too, so that the file never outgrows historySize entries.
    std::error_code error;
    std::filesystem::exists(m_history, error) ? append_history(1, m_history.c_str()) : write_history(m_history.c_str());
    keepNewest(m_history, historySize);
}

}  // namespace kal
