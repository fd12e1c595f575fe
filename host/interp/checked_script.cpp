// A checked script is read as blocks: the statements up to a run of "#>"
// lines, then those lines. Each block runs in the file's session as a script
// of its own, with what it writes to standard output and standard error
// caught in order, and is compared with its expectations.
#include "interp/checked_script.hxx"

#include <libintl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "ast/live_values.hxx"
#include "core/core.hxx"
#include "interp/c_heap_bytes.hxx"
#include "interp/c_heap_kept.hxx"
#include "interp/messages.hxx"
#include "interp/session.hxx"

namespace kal::interp
{
namespace
{

namespace fs = std::filesystem;

constexpr std::string_view expectation = "#>";
constexpr std::string_view breachExpected = "#>!";  // an error 998 shown on purpose

struct Block
{
    int firstLine = 0;                 // of its statements, from 1
    std::vector<std::string> source;   // its lines, as written
    int expectedLine = 0;              // of its first "#>" line; 0 when it has none
    std::vector<std::string> expected; // what follows each "#>", less one blank
    std::vector<bool> marked;          // of each, whether it is a "#>!" line
};

struct Script
{
    std::optional<std::string> language;  // from "# language: xx"
    std::vector<Block> blocks;
    bool crlf = false;  // its first line ends in CR LF: expectations written back end so too
};

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool isExpectation(std::string_view line) { return trimmed(line).starts_with(expectation); }

// "# language: fr", before any statement.
std::optional<std::string> languageOf(std::string_view line)
{
    constexpr std::string_view directive = "# language:";
    const std::string_view text = trimmed(line);
    if (!text.starts_with(directive)) return std::nullopt;
    return std::string(trimmed(text.substr(directive.size())));
}

// In a Markdown file, its indented code blocks are the checked script; the
// other lines read as blank, so that lines keep their numbers.
void keepCode(std::string& line)
{
    constexpr std::string_view indent = "    ";
    if (line.starts_with(indent))
    {
        line.erase(0, indent.size());
    }
    else if (line.starts_with('\t'))
    {
        line.erase(0, 1);
    }
    else
    {
        line.clear();
    }
}

Script readScript(std::istream& in, bool markdown)
{
    Script script;
    Block block;
    bool statementsSeen = false;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
    {
        if (number == 1) script.crlf = line.ends_with('\r');
        if (markdown) keepCode(line);
        if (isExpectation(line))
        {
            const bool marked = trimmed(line).starts_with(breachExpected);
            std::string_view shown = trimmed(line).substr(marked ? breachExpected.size() : expectation.size());
            if (shown.starts_with(' ')) shown.remove_prefix(1);
            if (block.expected.empty()) block.expectedLine = number;
            if (block.source.empty() && block.firstLine == 0) block.firstLine = number;  // expectations of nothing
            block.expected.emplace_back(shown);
            block.marked.push_back(marked);
            continue;
        }
        if (block.expectedLine != 0)
        {
            script.blocks.push_back(std::move(block));
            block = Block{};
        }
        const std::string_view text = trimmed(line);
        if (!statementsSeen && !text.empty() && !text.starts_with('#')) statementsSeen = true;
        if (!statementsSeen)
        {
            if (std::optional<std::string> language = languageOf(line)) script.language = language;
        }
        if (block.source.empty()) block.firstLine = number;
        block.source.push_back(line);
    }
    if (!block.source.empty() || block.expectedLine != 0) script.blocks.push_back(std::move(block));
    return script;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> tokens(std::string_view line)
{
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool isError(std::string_view line) { return line.starts_with("error "); }

// An error 998: the host's report that a gateway broke its interface's contract.
bool breaks(std::string_view line) { return line.starts_with("error " + std::to_string(ContractError) + ":"); }

// Results by their tokens, errors exactly.
bool same(std::string_view expected, std::string_view shown)
{
    if (isError(expected) || isError(shown)) return expected == shown;
    return tokens(expected) == tokens(shown);
}

// While it lives, messages are in the language a file asks for, untranslated
// when it asks for none; then in the user's again, for the reports.
class FileLanguage
{
public:
    explicit FileLanguage(const std::optional<std::string>& language)
    {
        if (const char* user = std::getenv("LANGUAGE")) m_userLanguage = user;
        if (const char* messages = std::setlocale(LC_MESSAGES, nullptr)) m_userMessages = messages;
        if (const char* all = std::setlocale(LC_ALL, nullptr)) m_userAll = all;
        if (language && *language != "en" && *language != "C")
        {
            setenv("LANGUAGE", language->c_str(), 1);
            if (m_userMessages == "C" || m_userMessages == "POSIX")
            {
                std::setlocale(LC_ALL, "C.UTF-8");  // gettext translates nothing in the C locale
            }
        }
        else
        {
            unsetenv("LANGUAGE");
            std::setlocale(LC_MESSAGES, "C");
        }
        forgetTranslations();
    }
    ~FileLanguage()
    {
        if (m_userLanguage)
            setenv("LANGUAGE", m_userLanguage->c_str(), 1);
        else
            unsetenv("LANGUAGE");
        std::setlocale(LC_ALL, m_userAll.c_str());
        std::setlocale(LC_MESSAGES, m_userMessages.c_str());
        forgetTranslations();
    }
    FileLanguage(const FileLanguage&) = delete;
    FileLanguage& operator=(const FileLanguage&) = delete;

private:
    static void forgetTranslations() { textdomain(textdomain(nullptr)); }  // gettext looks them up again

    std::optional<std::string> m_userLanguage;
    std::string m_userMessages;
    std::string m_userAll;
};

template <typename Work>
bool inLanguage(const std::optional<std::string>& language, Work work)
{
    const FileLanguage scope(language);
    return work();
}

// Values the session's variables hold, each counted once.
long heldValues(const Session& session)
{
    std::set<const void*> held;
    for (const std::string& name : session.variableNames()) held.insert(session.variable(name).get());
    return static_cast<long>(held.size());
}

class FileCheck
{
public:
    FileCheck(const fs::path& file, std::ostream& out) : m_file(file.string()), m_out(out) {}

    // The exit status of the process that checks the file: 0 passed, 1 not.
    int run(const std::vector<fs::path>& loaders, bool trace, bool update)
    {
        std::ifstream in(m_file, std::ios::binary);
        Script script = readScript(in, isMarkdown(m_file));
        if (in.bad())
        {
            m_out << format(gettext("%s: cannot read it: %s\n"), m_file.c_str(), std::strerror(errno));
            return EXIT_FAILURE;
        }
        std::ostringstream shown;
        if (!inLanguage(script.language, [&] { return loadToolboxes(loaders, trace, shown, shown); }))
        {
            m_out << format(gettext("%s: the toolbox did not load: %s\n"), m_file.c_str(), shown.str().c_str());
            return EXIT_FAILURE;
        }
        shown.str("");
        Session session(shown, shown);
        const fs::path folder = fs::absolute(m_file).parent_path();
        m_heapBlocks = session.heap().outstanding();
        m_looseValues = kal::ast::liveValues() - heldValues(session);
        std::vector<std::vector<std::string>> showings;
        const auto runBlock = [&](std::size_t k) { runStatements(session, script, script.blocks[k], folder); };
        std::string uncounted;
        const std::vector<long> cHeapKept =
            cHeapCounted() ? keptByEachBlock(script.blocks.size(), session, shown, runBlock, uncounted)
                           : std::vector<long>(script.blocks.size(), 0);
        bool writable = true;
        for (std::size_t k = 0; k < script.blocks.size(); ++k)
        {
            const Block& block = script.blocks[k];
            shown.str("");
            const unsigned long long taken = kal::core::heapTaken();
            runBlock(k);
            showings.push_back(linesOf(shown.str()));
            const int mismatches = m_failures;
            if (!update) compare(block, showings.back());
            if (m_failures == mismatches && !breachesExpected(block, showings.back(), update)) writable = false;
            checkLeftBehind(session, block, taken);
            checkCHeap(block, k, cHeapKept, uncounted);
        }
        if (update && writable && !write(script, showings)) return EXIT_FAILURE;
        return m_failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }

private:
    static void runStatements(Session& session, const Script& script, const Block& block, const fs::path& folder)
    {
        // Blank lines first, so that a syntax error names the file's line.
        std::string source(static_cast<std::size_t>(block.firstLine - 1), '\n');
        for (const std::string& line : block.source) source += line + '\n';
        inLanguage(script.language, [&] { return session.run(source, folder, true); });
    }

    void fail(int line, const std::string& what)
    {
        m_out << m_file << ':' << line << ": " << what << '\n';
        ++m_failures;
    }

    int lastLine(const Block& block) const
    {
        return std::max(block.firstLine, block.firstLine + static_cast<int>(block.source.size()) - 1);
    }

    // One report for a block: its first line that differs.
    void compare(const Block& block, const std::vector<std::string>& shown)
    {
        for (std::size_t i = 0; i < std::max(block.expected.size(), shown.size()); ++i)
        {
            const std::optional<std::string> want =
                i < block.expected.size() ? std::optional(block.expected[i]) : std::nullopt;
            const std::optional<std::string> got = i < shown.size() ? std::optional(shown[i]) : std::nullopt;
            if (!want || !got || !same(*want, *got))
            {
                if (!want)
                {
                    fail(lastLine(block), format(gettext("expected nothing got \"%s\""), got->c_str()));
                    return;
                }
                const int line = block.expectedLine + static_cast<int>(i);
                fail(line, got ? format(gettext("expected \"%s\" got \"%s\""), want->c_str(), got->c_str())
                               : format(gettext("expected \"%s\" got nothing"), want->c_str()));
                return;
            }
        }
    }

    // An error 998 passes where a "#>!" line expects it alone, and a "#>!"
    // line expects nothing else; update writes none that no "#>!" line
    // expected. False when one is shown unmarked.
    bool breachesExpected(const Block& block, const std::vector<std::string>& shown, bool update)
    {
        for (std::size_t i = 0; i < shown.size(); ++i)
        {
            if (breaks(shown[i]) && !(i < block.marked.size() && block.marked[i]))
            {
                const int line = i < block.marked.size() ? block.expectedLine + static_cast<int>(i) : lastLine(block);
                fail(line, format(update ? gettext("\"%s\": a gateway broke its contract; not written, as no \"#>!\" "
                                                   "line expects it")
                                         : gettext("\"%s\": a gateway broke its contract, and no \"#>!\" line "
                                                   "expects it"),
                                  shown[i].c_str()));
                return false;
            }
        }
        for (std::size_t i = 0; i < block.marked.size() && !update; ++i)
        {
            if (block.marked[i] && !(i < shown.size() && breaks(shown[i])))
            {
                fail(block.expectedLine + static_cast<int>(i),
                     gettext("\"#>!\" expects an error 998, a broken contract, and none was shown"));
                return true;
            }
        }
        return true;
    }

    // kept: the C-heap bytes that the kth block and those before it keep
    // each time they run, as far as they could be counted.
    void checkCHeap(const Block& block, std::size_t k, const std::vector<long>& kept, const std::string& uncounted)
    {
        if (k < kept.size() && kept[k] > 0)
        {
            fail(lastLine(block), format(gettext("%ld C-heap byte(s) left behind each time it runs"), kept[k]));
        }
        if (k == kept.size())  // said once, for the first not counted
        {
            fail(lastLine(block), format(gettext("cannot count the C-heap bytes it keeps: %s"), uncounted.c_str()));
        }
    }

    // taken: the process's count of heap blocks taken when the block began.
    void checkLeftBehind(const Session& session, const Block& block, unsigned long long taken)
    {
        const std::size_t blocks = session.heap().outstanding();
        if (blocks > m_heapBlocks)
        {
            std::string places;
            for (const kal::core::HeapBlock& left : kal::core::heapOutstandingSince(taken))
            {
                const std::string place = std::string(left.file) + ':' + std::to_string(left.line);
                if (places.find(place) == std::string::npos) places += (places.empty() ? "" : ", ") + place;
            }
            fail(lastLine(block), format(gettext("%d host-heap block(s) left behind, taken at %s"),
                                         static_cast<int>(blocks - m_heapBlocks), places.c_str()));
        }
        m_heapBlocks = blocks;
        const long loose = kal::ast::liveValues() - heldValues(session);
        if (loose > m_looseValues)
        {
            fail(lastLine(block), format(gettext("%ld value(s) left behind that no variable holds"),
                                         loose - m_looseValues));
        }
        m_looseValues = loose;
    }

    // The file again, its expectations those shown. Written to a new file
    // beside it, made for this write alone, then renamed over it, so that a
    // failed write loses nothing and no other file is touched; a link is
    // followed, and the file keeps its permissions.
    bool write(const Script& script, const std::vector<std::vector<std::string>>& showings)
    {
        std::string text;
        const char* const ending = script.crlf ? "\r\n" : "\n";
        for (std::size_t b = 0; b < script.blocks.size(); ++b)
        {
            for (const std::string& line : script.blocks[b].source) text += line + '\n';
            for (const std::string& line : showings[b])
            {
                // An error 998 is written only where it was marked, and marked again.
                text += std::string(breaks(line) ? breachExpected : expectation) + ' ' + line + ending;
            }
        }
        std::error_code error;
        const fs::path target = fs::canonical(m_file, error);
        struct stat status = {};
        if (error || ::stat(target.c_str(), &status) != 0)
        {
            return cannotWrite(error ? error.value() : errno);
        }
        std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0)
        {
            return cannotWrite(errno);
        }
        bool written = ::fchmod(fd, status.st_mode & 07777) == 0;
        for (std::size_t done = 0; written && done < text.size();)
        {
            const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
            if (wrote == 0)
            {
                errno = EIO;  // a regular file that takes nothing
            }
            written = wrote > 0 || (wrote < 0 && errno == EINTR);
            done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
        }
        int reason = written ? 0 : errno;
        if (::close(fd) != 0 && written)
        {
            written = false;
            reason = errno;
        }
        if (written && std::rename(temporary.c_str(), target.c_str()) == 0)
        {
            return true;
        }
        reason = written ? errno : reason;
        ::unlink(temporary.c_str());
        return cannotWrite(reason);
    }

    bool cannotWrite(int reason)
    {
        m_out << format(gettext("%s: cannot write it: %s\n"), m_file.c_str(), std::strerror(reason));
        return false;
    }

    std::string m_file;
    std::ostream& m_out;
    int m_failures = 0;
    std::size_t m_heapBlocks = 0;
    long m_looseValues = 0;
};

// The file checked in a child process, so that each starts as a fresh
// session would: no function, trace, armed fault or language of another's.
bool checkInChild(const fs::path& file, const std::vector<fs::path>& loaders, bool trace, bool update,
                  std::ostream& out)
{
    out.flush();
    const pid_t child = fork();
    if (child == 0)
    {
        const int status = FileCheck(file, out).run(loaders, trace, update);
        out.flush();
        std::_Exit(out ? status : EXIT_FAILURE);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
    {
        out << format(gettext("%s: cannot run it: %s\n"), file.c_str(), std::strerror(errno));
        return false;
    }
    if (WIFSIGNALED(status))
    {
        out << format(gettext("%s: the check was ended by signal %d (%s)\n"), file.c_str(), WTERMSIG(status),
                      strsignal(WTERMSIG(status)));
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS;
}

}  // namespace

bool isMarkdown(const fs::path& file) { return file.extension() == ".md"; }

bool checkScripts(const std::vector<fs::path>& files, const std::vector<fs::path>& loaders, bool trace, bool update,
                  std::ostream& out)
{
    if (!cHeapCounted())
    {
        std::cerr << gettext(cHeapUnwatched);
    }
    int passed = 0;
    for (const fs::path& file : files)
    {
        passed += checkInChild(file, loaders, trace, update, out) ? 1 : 0;
    }
    const int count = static_cast<int>(files.size());
    if (update)
    {
        out << format(gettext("%d of %d checked scripts updated\n"), passed, count);
    }
    else
    {
        out << format(gettext("%d of %d checked scripts passed\n"), passed, count);
    }
    return passed == count;
}

}  // namespace kal::interp
