// A checked script is read as blocks (checked_script_reading.hxx). Each
// block runs in the file's session as a script of its own, from its own
// line, with what it writes to standard output and standard error caught in
// order, and is compared with its expectations.
#include "interp/checked_script.hxx"

#include <dlfcn.h>
#include <fcntl.h>
#include <libintl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>

#include "ast/live_values.hxx"
#include "core/core.hxx"
#include "descriptor.hxx"
#include "interp/c_heap_bytes.hxx"
#include "interp/c_heap_kept.hxx"
#include "interp/catalogue_languages.hxx"
#include "interp/checked_script_matching.hxx"
#include "interp/checked_script_reading.hxx"
#include "interp/crash_place.hxx"
#include "interp/file_rewrite.hxx"
#include "interp/messages.hxx"
#include "interp/session.hxx"

namespace kal::interp
{
namespace
{

namespace fs = std::filesystem;

using checked::Block;
using checked::Script;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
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

// How a file's check ended, as the exit status of the process that checked it.
enum Outcome : int
{
    Passed = 0,           // and, with --update, written
    Failed = 1,           // and not written
    WrittenButFailed = 2  // with --update: written, but something was left behind
};

class FileCheck
{
public:
    FileCheck(const fs::path& file, std::ostream& out) : m_file(file.string()), m_out(out) {}

    Outcome run(const std::vector<fs::path>& loaders, bool trace, bool update)
    {
        const Descriptor file(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC));
        const std::optional<std::string> text = file.fd < 0 ? std::nullopt : contentsOf(file.fd);
        if (!text)
        {
            m_out << format(gettext("%s: cannot read it: %s\n"), m_file.c_str(), std::strerror(errno));
            return Failed;
        }
        std::variant<Script, checked::Refusal> read = checked::readScript(*text, isMarkdown(m_file));
        if (const auto* refusal = std::get_if<checked::Refusal>(&read))
        {
            refuse(*refusal);
            return Failed;
        }
        const Script& script = std::get<Script>(read);
        std::ostringstream shown;
        if (!inLanguage(script.language, [&] { return loadToolboxes(loaders, trace, shown, shown); }))
        {
            m_out << format(gettext("%s: the toolbox did not load: %s\n"), m_file.c_str(), shown.str().c_str());
            return Failed;
        }
        if (!languageKnown(script))
        {
            return Failed;
        }
        shown.str("");
        Session session(shown, shown);
        const fs::path folder = fs::absolute(m_file).parent_path();
        m_heapBlocks = session.heap().outstanding();
        m_looseValues = kal::ast::liveValues() - heldValues(session);
        std::vector<std::vector<std::string>> showings;
        // Block k run from firstLine, so that a syntax error names its line.
        const auto runBlock = [&](std::size_t k, int firstLine)
        {
            std::string source;
            for (const std::string& line : script.blocks[k].source) source += line + '\n';
            inLanguage(script.language, [&] { return session.run(source, folder, true, firstLine); });
        };
        std::string uncounted;
        const std::vector<long> cHeapKept =
            cHeapCounted() ? keptByEachBlock(
                                 script.blocks.size(), session, shown,
                                 [&](std::size_t k) { runBlock(k, script.blocks[k].firstLine); }, uncounted)
                           : std::vector<long>(script.blocks.size(), 0);
        bool writable = true;
        int linesWritten = 0;  // with update, before the block in the file as it is written
        for (std::size_t k = 0; k < script.blocks.size(); ++k)
        {
            const Block& block = script.blocks[k];
            // With update, from its line in the file that --check reads next.
            const int firstLine = update ? linesWritten + 1 : block.firstLine;
            crash::shiftLinesOfCodeGivenAsText(block.firstLine - firstLine);
            shown.str("");
            const unsigned long long taken = kal::core::heapTaken();
            runBlock(k, firstLine);
            showings.push_back(linesOf(shown.str()));
            linesWritten += static_cast<int>(block.source.size() + showings.back().size());
            const int mismatches = m_failures;
            if (!update) compare(block, showings.back());
            if (m_failures == mismatches && !breachesExpected(block, showings.back(), update)) writable = false;
            checkLeftBehind(session, block, taken);
            checkCHeap(block, k, cHeapKept, uncounted);
        }
        if (update && writable && !write(script, showings, *text)) return Failed;
        if (m_failures == 0) return Passed;
        return update && writable ? WrittenButFailed : Failed;
    }

private:
    void fail(int line, const std::string& what)
    {
        m_out << m_file << ':' << line << ": " << what << '\n';
        ++m_failures;
    }

    void refuse(const checked::Refusal& refusal)
    {
        m_out << m_file;
        if (refusal.line != 0) m_out << ':' << refusal.line;
        m_out << ": " << refusal.reason << '\n';
    }

    // A language the file asks for: one with a catalogue, or the untranslated en and C.
    bool languageKnown(const Script& script)
    {
        std::set<std::string> languages = catalogueLanguages();
        languages.insert({"C", "en"});
        if (!script.language || languages.contains(*script.language))
        {
            return true;
        }
        std::string names;
        for (const std::string& language : languages) names += (names.empty() ? "" : ", ") + language;
        fail(script.languageLine, format(gettext("unknown language \"%s\": the languages there are %s"),
                                         script.language->c_str(), names.c_str()));
        return false;
    }

    // One report for a block: its first line that differs.
    void compare(const Block& block, const std::vector<std::string>& shown)
    {
        for (std::size_t i = 0; i < std::max(block.expected.size(), shown.size()); ++i)
        {
            const std::optional<std::string> want =
                i < block.expected.size() ? std::optional(block.expected[i]) : std::nullopt;
            const std::optional<std::string> got = i < shown.size() ? std::optional(shown[i]) : std::nullopt;
            if (!want || !got || !checked::matches(*want, *got))
            {
                if (!want)
                {
                    fail(block.lastLine(), format(gettext("expected nothing got \"%s\""), got->c_str()));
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
            if (checked::breaks(shown[i]) && !(i < block.marked.size() && block.marked[i]))
            {
                const int line = i < block.marked.size() ? block.expectedLine + static_cast<int>(i) : block.lastLine();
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
            if (block.marked[i] && !(i < shown.size() && checked::breaks(shown[i])))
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
            fail(block.lastLine(), format(gettext("%ld C-heap byte(s) left behind each time it runs"), kept[k]));
        }
        if (k == kept.size())  // said once, for the first not counted
        {
            fail(block.lastLine(), format(gettext("cannot count the C-heap bytes it keeps: %s"), uncounted.c_str()));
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
            fail(block.lastLine(), format(gettext("%d host-heap block(s) left behind, taken at %s"),
                                         static_cast<int>(blocks - m_heapBlocks), places.c_str()));
        }
        m_heapBlocks = blocks;
        const long loose = kal::ast::liveValues() - heldValues(session);
        if (loose > m_looseValues)
        {
            fail(block.lastLine(), format(gettext("%ld value(s) left behind that no variable holds"),
                                         loose - m_looseValues));
        }
        m_looseValues = loose;
    }

    // The file again, its expectations those shown, unless it changed since
    // it was read as was (see rewriteFile).
    bool write(const Script& script, const std::vector<std::vector<std::string>>& showings, std::string_view was)
    {
        std::string text;
        const char* const ending = script.crlf ? "\r\n" : "\n";
        for (std::size_t b = 0; b < script.blocks.size(); ++b)
        {
            for (const std::string& line : script.blocks[b].source) text += line + '\n';
            for (const std::string& line : showings[b])
            {
                // An error 998 is written only where it was marked, and marked again.
                const std::string_view mark = checked::breaks(line) ? checked::breachExpected : checked::expectation;
                text += std::string(mark) + ' ' + line + ending;
            }
        }
        const Rewrite rewrite = rewriteFile(m_file, was, text);
        switch (rewrite.outcome)
        {
        case Rewrite::Outcome::Written: return true;
        case Rewrite::Outcome::Changed:
            m_out << format(gettext("%s: changed while it was checked: left as it is\n"), m_file.c_str());
            return false;
        case Rewrite::Outcome::Failed: break;
        }
        m_out << format(gettext("%s: cannot write it: %s\n"), m_file.c_str(), std::strerror(rewrite.error));
        return false;
    }

    std::string m_file;
    std::ostream& m_out;
    int m_failures = 0;
    std::size_t m_heapBlocks = 0;
    long m_looseValues = 0;
};

// Where LeakSanitizer's runtime is in the process (a sanitized build, or
// its runtime preloaded), the check it makes at exit, which a child's _Exit
// skips, made now: true when it reported a leak, on standard error.
bool sanitizerReportsLeaks()
{
    const auto check = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "__lsan_do_recoverable_leak_check"));
    return check != nullptr && check() != 0;
}

// The file checked in a child process, so that each starts as a fresh
// session would: no function, trace, armed fault or language of another's.
// The child ends with _Exit, which runs none of the parent's exit handlers
// or destructors.
Outcome checkInChild(const fs::path& file, const std::vector<fs::path>& loaders, bool trace, bool update,
                     std::ostream& out)
{
    out.flush();
    const pid_t child = fork();
    if (child == 0)
    {
        crash::nameCodeGivenAsText(file.c_str());  // each block runs as text, at the file's lines
        Outcome outcome = FileCheck(file, out).run(loaders, trace, update);
        out.flush();
        if (sanitizerReportsLeaks())
        {
            out << format(gettext("%s: LeakSanitizer reported leaks, on standard error\n"), file.c_str());
            if (outcome == Passed) outcome = update ? WrittenButFailed : Failed;
        }
        out.flush();
        std::_Exit(out ? outcome : Failed);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
    {
        out << format(gettext("%s: cannot run it: %s\n"), file.c_str(), std::strerror(errno));
        return Failed;
    }
    if (WIFSIGNALED(status))
    {
        out << format(gettext("%s: the check was ended by signal %d (%s)\n"), file.c_str(), WTERMSIG(status),
                      strsignal(WTERMSIG(status)));
        return Failed;
    }
    return WIFEXITED(status) && (WEXITSTATUS(status) == Passed || WEXITSTATUS(status) == WrittenButFailed)
               ? static_cast<Outcome>(WEXITSTATUS(status))
               : Failed;
}

}  // namespace

bool isMarkdown(const fs::path& file)
{
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".md" || extension == ".markdown";
}

bool checkScripts(const std::vector<fs::path>& files, const std::vector<fs::path>& loaders, bool trace, bool update,
                  std::ostream& out)
{
    if (!cHeapCounted())
    {
        std::cerr << gettext(cHeapUnwatched);
    }
    int passed = 0;
    int written = 0;
    for (const fs::path& file : files)
    {
        const Outcome outcome = checkInChild(file, loaders, trace, update, out);
        passed += outcome == Passed ? 1 : 0;
        written += outcome == Failed ? 0 : 1;
    }
    const int count = static_cast<int>(files.size());
    if (update)
    {
        out << format(gettext("%d of %d checked scripts updated\n"), written, count);
    }
    else
    {
        out << format(gettext("%d of %d checked scripts passed\n"), passed, count);
    }
    return passed == count;
}

}  // namespace kal::interp
