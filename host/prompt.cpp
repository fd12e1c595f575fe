#include "prompt.hxx"

#include <fcntl.h>
#include <libintl.h>
#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "context.hxx"
#include "descriptor.hxx"
#include "interp/builtins.hxx"
#include "interp/interrupt.hxx"
#include "interp/messages.hxx"
#include "standard_streams.hxx"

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

// The history file keeps each entry as a marker, the line "#" and the time it
// was typed, then the statement's lines. A line of the statement that would
// read as a marker ("#" and digits, after any number of "#") is kept with one
// "#" more, so that no line of an entry is taken for the start of the next.
// Lines ahead of the first marker are an entry each, as a file written one
// entry a line has them.

bool isMarker(std::string_view line)
{
    return line.size() > 1 && line[0] == '#' && line.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

bool readsAsMarker(std::string_view line)
{
    const std::size_t digits = line.find_first_not_of('#');
    return digits != 0 && digits != std::string_view::npos &&
           line.find_first_not_of("0123456789", digits) == std::string_view::npos;
}

// Calls each with every line of text, without its line feed.
template <typename Each>
void forEachLine(std::string_view text, Each each)
{
    while (!text.empty())
    {
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

std::string entryOf(const std::string& statement)
{
    std::string entry = '#' + std::to_string(std::time(nullptr)) + '\n';
    forEachLine(statement, [&](std::string_view line) {
        entry.append(readsAsMarker(line) ? "#" : "").append(line) += '\n';
    });
    return entry;
}

std::string statementOf(std::string_view entry)
{
    const std::string_view first = entry.substr(0, entry.find('\n'));
    if (!isMarker(first))
    {
        return std::string(first);
    }
    std::string statement;
    const char* between = "";
    forEachLine(entry.substr(first.size() + 1), [&](std::string_view line) {
        statement.append(between).append(readsAsMarker(line) ? line.substr(1) : line);
        between = "\n";
    });
    return statement;
}

// The entries of text, each as the file keeps it, with its line feed; one
// with a blank statement, as a blank line or a marker alone has, is none.
std::vector<std::string> entriesOf(std::string_view text)
{
    std::vector<std::string> entries;
    bool marked = false;  // the last entry began with a marker
    forEachLine(text, [&](std::string_view line) {
        if (isMarker(line) || !marked)
        {
            entries.emplace_back();
        }
        marked = marked || isMarker(line);
        entries.back().append(line) += '\n';
    });
    std::erase_if(entries, [](const std::string& entry) {
        return statementOf(entry).find_first_not_of(" \t\n") == std::string::npos;
    });
    return entries;
}

// Why the history file is left alone from now on.
struct Refusal
{
    std::string warning;
};

Refusal notRegular(const std::filesystem::path& path)
{
    return {interp::format(
        gettext("the history file %s is not a regular file: the statements typed are not kept in it"), path.c_str())};
}

Refusal cannotKeep(const std::filesystem::path& path, int error)
{
    return {interp::format(gettext("cannot keep the history in %s: %s"), path.c_str(), std::strerror(error))};
}

struct stat statOf(int fd, const std::filesystem::path& path)
{
    struct stat now = {};
    if (fstat(fd, &now) != 0)
    {
        throw cannotKeep(path, errno);
    }
    return now;
}

bool changed(const struct stat& seen, const struct stat& now)
{
    return seen.st_dev != now.st_dev || seen.st_ino != now.st_ino || seen.st_size != now.st_size ||
           seen.st_mtim.tv_sec != now.st_mtim.tv_sec || seen.st_mtim.tv_nsec != now.st_mtim.tv_nsec;
}

// Opens the history file and takes its lock, waiting a few seconds at most
// for another program to let it go. A prompt that cut the file has put a new
// one in its place, so the lock counts only on the file the path still names.
Descriptor lockedOpen(const std::filesystem::path& path, int flags)
{
    struct stat named = {};
    if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
    {
        throw notRegular(path);  // before opening it: opening a fifo or a device may wait, or act
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;)
    {
        Descriptor file(open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0600));
        if (file.fd < 0)
        {
            throw cannotKeep(path, errno);
        }
        const struct stat opened = statOf(file.fd, path);
        if (!S_ISREG(opened.st_mode))
        {
            throw notRegular(path);
        }
        if (flock(file.fd, LOCK_EX | LOCK_NB) == 0)
        {
            if (stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            {
                return file;
            }
            // else cut meanwhile: the new file's lock is the one that counts
        }
        else if (errno != EWOULDBLOCK)
        {
            throw cannotKeep(path, errno);
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            throw Refusal{interp::format(
                gettext("the history file %s stays locked by another program: the statements typed are not kept in it"),
                path.c_str())};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void writeAt(int fd, std::string_view bytes, off_t at, const std::filesystem::path& path)
{
    while (!bytes.empty())
    {
        const ssize_t wrote = pwrite(fd, bytes.data(), bytes.size(), at);
        if (wrote < 0 && errno == EINTR)
        {
            continue;
        }
        if (wrote <= 0)
        {
            throw cannotKeep(path, wrote < 0 ? errno : EIO);
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
        at += wrote;
    }
}

}  // namespace

HistoryFile::HistoryFile(std::filesystem::path path, std::size_t entries, std::size_t bytes)
    : m_path(std::move(path)), m_most(entries), m_mostBytes(bytes)
{
    if (m_path.empty())
    {
        return;
    }
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(m_path, error);
    if (!error)
    {
        m_path = std::move(resolved);  // a link to the file stays one when the file is cut
    }
    struct stat named = {};
    if (stat(m_path.c_str(), &named) != 0)
    {
        return;  // none yet: the first entry makes it
    }
    try
    {
        const Descriptor file = lockedOpen(m_path, O_RDONLY);
        const struct stat now = statOf(file.fd, m_path);
        if (static_cast<std::size_t>(now.st_size) > m_mostBytes)
        {
            const char* warning = gettext("the history file %s is over %zu MiB: only its newest entries are kept");
            complain(interp::format(warning, m_path.c_str(), m_mostBytes >> 20));
        }
        load(file.fd, now);
    }
    catch (const Refusal& refusal)
    {
        giveUp(refusal.warning);
    }
}

std::vector<std::string> HistoryFile::statements() const
{
    std::vector<std::string> statements;
    for (const std::string& entry : m_entries)
    {
        statements.push_back(statementOf(entry));
    }
    return statements;
}

// Reads no more than the file may keep: the newest entries that lie whole in
// its last m_mostBytes.
void HistoryFile::load(int fd, const struct stat& now)
{
    const std::size_t size = static_cast<std::size_t>(now.st_size);
    const std::size_t from = size > m_mostBytes ? size - m_mostBytes : 0;
    std::string text(size - from, '\0');
    std::size_t got = 0;
    while (got < text.size())
    {
        const ssize_t read = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
        if (read < 0 && errno == EINTR)
        {
            continue;
        }
        if (read < 0)
        {
            throw cannotKeep(m_path, errno);
        }
        if (read == 0)
        {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    text.resize(got);
    std::string_view whole = text;
    if (from > 0)
    {
        const std::size_t end = whole.find('\n');  // the line cut in two
        whole.remove_prefix(end == std::string_view::npos ? whole.size() : end + 1);
    }
    std::vector<std::string> entries = entriesOf(whole);
    if (from > 0)
    {
        // Lines ahead of the first marker may be the end of a cut entry.
        const auto marked = std::find_if(entries.begin(), entries.end(), [](const std::string& entry) {
            return isMarker(std::string_view(entry).substr(0, entry.find('\n')));
        });
        if (marked != entries.end())
        {
            entries.erase(entries.begin(), marked);
        }
    }
    const std::size_t kept = std::min(entries.size(), m_most);
    m_entries.assign(std::make_move_iterator(entries.end() - static_cast<std::ptrdiff_t>(kept)),
                     std::make_move_iterator(entries.end()));
    m_bytes = 0;
    for (const std::string& entry : m_entries)
    {
        m_bytes += entry.size();
    }
    m_seen = now;
}

void HistoryFile::add(const std::string& statement)
{
    std::string entry = entryOf(statement);
    if (m_path.empty() || entry.size() > m_mostBytes)
    {
        return;
    }
    try
    {
        const Descriptor file = lockedOpen(m_path, O_RDWR | O_CREAT);
        const struct stat now = statOf(file.fd, m_path);
        if (!m_seen || changed(*m_seen, now))
        {
            load(file.fd, now);  // another prompt has written to it since
        }
        const bool asKept = m_bytes == static_cast<std::size_t>(now.st_size);  // nothing in it but m_entries
        m_bytes += entry.size();
        m_entries.push_back(std::move(entry));
        bool cut = false;
        while (m_entries.size() > m_most || m_bytes > m_mostBytes)
        {
            m_bytes -= m_entries.front().size();
            m_entries.pop_front();
            cut = true;
        }
        if (asKept && !cut)
        {
            writeAt(file.fd, m_entries.back(), now.st_size, m_path);
            m_seen = statOf(file.fd, m_path);
        }
        else
        {
            replace();
        }
    }
    catch (const Refusal& refusal)
    {
        giveUp(refusal.warning);
    }
}

// Puts a file of m_entries in the history file's place, whole, so that a
// prompt killed meanwhile leaves the one or the other. Only the holder of the
// lock writes the new file.
void HistoryFile::replace()
{
    std::filesystem::path cut = m_path;
    cut += ".new";
    std::string text;
    text.reserve(m_bytes);
    for (const std::string& entry : m_entries)
    {
        text += entry;
    }
    const Descriptor out(open(cut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.fd < 0)
    {
        throw cannotKeep(cut, errno);
    }
    try
    {
        writeAt(out.fd, text, 0, cut);
        m_seen = statOf(out.fd, cut);
        if (rename(cut.c_str(), m_path.c_str()) != 0)
        {
            throw cannotKeep(m_path, errno);
        }
    }
    catch (const Refusal&)
    {
        unlink(cut.c_str());
        throw;
    }
}

void HistoryFile::giveUp(const std::string& warning)
{
    complain(warning);
    m_path.clear();
    m_entries.clear();
}

Prompt::Prompt(const interp::Session& session, std::filesystem::path history)
    : m_history(std::move(history), historySize, historyBytes)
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
    sigaction(SIGINT, &action, &m_previousInterrupt);
    // A write past a file-size limit fails (EFBIG) instead of ending the
    // session: a rewrite of the history it stops is given up with a warning,
    // its temporary removed.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &m_previousFileSize);

    stifle_history(historySize);
    for (const std::string& statement : m_history.statements())
    {
        add_history(statement.c_str());
    }
}

Prompt::~Prompt()
{
    sigaction(SIGINT, &m_previousInterrupt, nullptr);
    sigaction(SIGXFSZ, &m_previousFileSize, nullptr);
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
    m_history.add(statement);  // at once, so that a session killed by a signal keeps its history
}

}  // namespace kal
