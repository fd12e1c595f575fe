// The interactive prompt, on a real pseudo-terminal, as a person at the
// keyboard has it: banner, errors shown and the session going on, Tab
// completion of names, Ctrl-C, and the history in $HOME/.kalorix_history.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "child_streams.hxx"
#include "kalorix_process.hxx"
#include "sanitized.hxx"
#include "temp_folder.hxx"

namespace
{

namespace fs = std::filesystem;

using trevak::test::TempFolder;

// kalorix on a pseudo-terminal, with HOME and the current folder given;
// inChild, when given, runs in the child just before kalorix starts.
class Terminal
{
public:
    Terminal(const fs::path& home, const fs::path& folder, std::vector<std::string> args = {},
             const std::function<void()>& inChild = {})
    {
        m_child = forkpty(&m_terminal, nullptr, nullptr, nullptr);
        if (m_child == 0)
        {
            if (inChild)
            {
                inChild();
            }
            setenv("HOME", home.c_str(), 1);
            setenv("TERM", "dumb", 1);
            setenv("LC_ALL", "C", 1);
            unsetenv("LANGUAGE");
            if (chdir(folder.c_str()) != 0)
            {
                _exit(127);
            }
            const std::string binary = TREVAK_BUILD_DIR "/bin/kalorix";
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (std::string& arg : args)
            {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
    }

    ~Terminal()
    {
        if (m_child > 0)
        {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        if (m_terminal >= 0)
        {
            close(m_terminal);
        }
    }

    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void type(std::string_view keys)
    {
        ASSERT_EQ(write(m_terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads until the terminal shows `text` after what the last look took,
    // and gives all it showed up to the end of text; empty if the other side
    // went first. The poll limit only keeps a broken prompt from hanging the
    // suite; it measures nothing.
    std::string showsUntil(std::string_view text)
    {
        char buffer[4096];
        std::size_t at;
        while ((at = m_screen.find(text, m_seen)) == std::string::npos)
        {
            pollfd ready{m_terminal, POLLIN, 0};
            if (poll(&ready, 1, 60000) <= 0)
            {
                return {};
            }
            const ssize_t got = read(m_terminal, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
            {
                continue;
            }
            if (got <= 0)
            {
                return {};  // EIO once the child has gone
            }
            m_screen.append(buffer, static_cast<std::size_t>(got));
            if (m_screen.size() > trevak::test::captureCap)
            {
                ADD_FAILURE() << "the terminal showed more than " << trevak::test::captureCap
                              << " bytes: the cap was reached";
                return {};  // the child is ended with the terminal
            }
        }
        std::string shown = m_screen.substr(m_seen, at + text.size() - m_seen);
        m_seen = at + text.size();
        return shown;
    }

    // Types a line and gives what the statement showed, once the next prompt
    // is up: the echo of the line and the prompt left out, line ends as \n.
    std::string enter(std::string_view line, std::string_view next = "--> ")
    {
        return press(std::string(line) + "\n", next);
    }

    // Likewise for keys that end a line of their own (Ctrl-O, say).
    std::string press(std::string_view keys, std::string_view next = "--> ")
    {
        type(keys);
        std::string shown = showsUntil(std::string("\r\n").append(next));
        if (shown.empty())
        {
            return "(no prompt came back; the terminal showed:\n" + m_screen + ")";
        }
        shown.erase(shown.size() - next.size());
        shown.erase(0, shown.find("\r\n") + 2);  // the echo
        for (std::size_t crlf; (crlf = shown.find("\r\n")) != std::string::npos;)
        {
            shown.replace(crlf, 2, "\n");
        }
        return trevak::test::tokens(shown);
    }

    // Ctrl-D at an empty prompt; gives the exit status, -1 if it did not exit.
    int end()
    {
        type("\x04");
        showsUntil("\n");
        return exitStatus();
    }

    // Once kalorix ends by itself; -1 if it did not exit.
    int exitStatus()
    {
        int status = 0;
        const bool exited = waitpid(m_child, &status, 0) == m_child;
        m_child = -1;
        return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Once kalorix ends by itself: the signal that ended it, 0 if none did.
    int endingSignal()
    {
        int status = 0;
        const bool ended = waitpid(m_child, &status, 0) == m_child;
        m_child = -1;
        return ended && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    const std::string& screen() const { return m_screen; }

private:
    int m_terminal = -1;
    pid_t m_child = -1;
    std::string m_screen;
    std::size_t m_seen = 0;  // what the last look took
};

std::string undefined(const std::string& name) { return "error 4: Undefined variable or function: " + name + "."; }

std::vector<std::string> linesOf(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

// The lines of a history file less the lines "#" and digits that mark where
// each entry begins.
std::vector<std::string> statementLinesOf(const fs::path& file)
{
    std::vector<std::string> lines = linesOf(file);
    std::erase_if(lines, [](const std::string& line) {
        return line.size() > 1 && line[0] == '#' && line.find_first_not_of("0123456789", 1) == std::string::npos;
    });
    return lines;
}

TEST(Prompt, ShowsItsBannerAndErrorsAndGoesOnUntilEndOfInput)
{
    TempFolder home;
    Terminal terminal(home.path, home.path, {"--no-toolbox"});
    EXPECT_EQ(terminal.showsUntil("--> "),
              "kalorix " KALORIX_VERSION ": functions() lists the functions, Ctrl-D leaves.\r\n--> ");
    EXPECT_EQ(terminal.enter("x = 3"), "x = 3");
    EXPECT_EQ(terminal.enter("nope"), undefined("nope"));
    EXPECT_EQ(terminal.enter("nope, y = 1"), undefined("nope") + "\ny = 1");  // a statement's error spares the next
    EXPECT_EQ(terminal.enter("m = [1 2", "... "), "");
    EXPECT_EQ(terminal.enter("3 4]"), "m = 2x2 double\n1 2\n3 4");
    EXPECT_EQ(terminal.enter("x"), "ans = 3");
    EXPECT_EQ(terminal.enter("functions()"), "No function is registered.");
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();
}

TEST(Prompt, TabCompletesTheNamesOfFunctionsAndVariablesNeverFiles)
{
    TempFolder home;
    std::ofstream(home.path / "zzscript.kal") << "1\n";
    Terminal terminal(home.path, home.path);
    terminal.showsUntil("--> ");
    ASSERT_EQ(terminal.enter("myvar = 7;"), "");
    struct Case
    {
        const char* typed;
        std::string shown;
    };
    const Case cases[] = {
        {"myv\t", "ans = 7"},
        {"typeo\t(1)", "ans = \"double\""},           // the host's own
        {"fortran_s\t(1, 2)", "ans = 3"},             // a registered one
        {"zzs\t", undefined("zzs")},                  // a file in the current folder is no name
        {"disp(\"typeo\t\")", "\"typeo\""},           // nor is what a string holds
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(terminal.enter(c.typed), c.shown) << c.typed;
    }

    terminal.type("c_su\t\t");  // more than one: the second Tab lists them
    const std::string listed = terminal.showsUntil("--> c_su");
    EXPECT_EQ(trevak::test::tokens(listed.substr(listed.find('\n') + 1)), "c_sub c_sub6 c_sum c_sum6\n--> c_su");
    EXPECT_EQ(terminal.enter("m(3, 8)"), "ans = 11");
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();
}

TEST(Prompt, CtrlCDropsWhatIsTypedAndKeepsTheSession)
{
    TempFolder home;
    Terminal terminal(home.path, home.path, {"--no-toolbox"});
    terminal.showsUntil("--> ");
    terminal.type("abc");
    terminal.showsUntil("abc");
    terminal.type("\x03");
    EXPECT_NE(terminal.showsUntil("\r\n--> "), "");
    EXPECT_EQ(terminal.enter("x = 2"), "x = 2");

    EXPECT_EQ(terminal.enter("m = [1", "... "), "");
    terminal.type("\x03");  // drops the whole statement, not only its last line
    EXPECT_NE(terminal.showsUntil("\r\n--> "), "");
    EXPECT_EQ(terminal.enter("m"), undefined("m"));
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();

    std::ifstream history(home.path / ".kalorix_history");
    std::stringstream kept;
    kept << history.rdbuf();
    EXPECT_EQ(kept.str().find("abc"), std::string::npos) << kept.str();
    EXPECT_EQ(kept.str().find("[1"), std::string::npos) << kept.str();
}

TEST(Prompt, CtrlCStopsARunningStatementOnceItsGatewayCallHasReturned)
{
    TempFolder home;
    Terminal terminal(home.path, home.path);
    terminal.showsUntil("--> ");
    ASSERT_EQ(terminal.enter("link(\"" INTERRUPT_FIXTURE_LIBRARY "\", \"interrupt_fixture\", \"fixture_wait\")"),
              "");
    // fixture_wait returns once Ctrl-C has come; what follows it must not run.
    for (const char* statement : {"a = fixture_wait(), b = c_sum(1, 2)", "c_sum(fixture_wait(), 1)"})
    {
        SCOPED_TRACE(statement);
        terminal.type(std::string(statement) + "\n");
        ASSERT_NE(terminal.showsUntil("waiting"), "") << terminal.screen();
        terminal.type("\x03");
        const std::string shown = terminal.showsUntil("\r\n--> ");
        // The terminal itself echoes ^C; after it comes only the error.
        EXPECT_EQ(shown.substr(shown.find_first_not_of("\r\n^C")), "error 999: Interrupted.\r\n--> ");
    }
    for (const char* name : {"a", "b", "ans"})
    {
        EXPECT_EQ(terminal.enter(name), undefined(name));
    }
    EXPECT_EQ(terminal.enter("c_sum(1, 2)"), "ans = 3");
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();
}

// A built-in is not stopped inside either: the statement stops once it has
// returned. Here the built-in link runs an entry that waits for the Ctrl-C.
TEST(Prompt, CtrlCStopsARunningStatementOnceItsBuiltInHasReturned)
{
    TempFolder home;
    Terminal terminal(home.path, home.path, {"--no-toolbox"});
    terminal.showsUntil("--> ");
    terminal.type("link(\"" INTERRUPT_FIXTURE_LIBRARY "\", \"interrupt_fixture\", \"waiting_entry\"), b = 1\n");
    ASSERT_NE(terminal.showsUntil("\nwaiting\r\n"), "") << terminal.screen();  // not the echo of waiting_entry
    terminal.type("\x03");
    const std::string shown = terminal.showsUntil("\r\n--> ");
    EXPECT_EQ(shown.substr(shown.find_first_not_of("\r\n^C")), "error 999: Interrupted.\r\n--> ");
    EXPECT_EQ(terminal.enter("b"), undefined("b"));
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();
}

// Ctrl-C while a large value is shown stops the showing: 9 million elements
// (18 MB) are not all written to the terminal. The terminal is not read
// until the Ctrl-C is typed, so kalorix is held in the middle of the value.
TEST(Prompt, CtrlCStopsShowingAValue)
{
    TempFolder home;
    Terminal terminal(home.path, home.path, {"--no-toolbox"});
    terminal.showsUntil("--> ");
    terminal.type("ones(3000, 3000)\n");
    ASSERT_NE(terminal.showsUntil("ans = 3000x3000 double\r\n"), "") << terminal.screen();
    terminal.type("\x03");
    const std::string shown = terminal.showsUntil("error 999: Interrupted.\r\n--> ");
    ASSERT_NE(shown, "") << terminal.screen().size() << " bytes shown";
    EXPECT_LT(shown.size(), 1'000'000u);
    EXPECT_EQ(terminal.enter("size(ans)"), "ans = 1x2 double\n3000 3000");  // the value was made, and kept
    EXPECT_EQ(terminal.end(), 0) << terminal.screen().substr(terminal.screen().size() - 200);
}

// Output the prompt cannot write ends the session at the statement that
// showed it, rather than letting the user type on with nothing shown.
TEST(Prompt, LeavesWithAnErrorWhenItsOutputCannotBeWritten)
{
    TempFolder home;
    Terminal terminal(home.path, home.path, {"--no-toolbox"}, trevak::test::writingTo(STDOUT_FILENO, "/dev/full"));
    terminal.type("x = 1;\n");  // shows nothing: the banner and the prompt were lost already
    // The terminal echoes what was typed before line editing took over.
    const std::string error = "error 999: Cannot write standard output";
    EXPECT_NE(terminal.showsUntil(error), "") << terminal.screen();
    EXPECT_EQ(terminal.exitStatus(), 1) << terminal.screen();
    terminal.showsUntil("(all it shows, to its end)");
    const std::string last = terminal.screen().substr(terminal.screen().find(error));
    EXPECT_EQ(last.find("\r\n"), last.size() - 2) << "one line, the last:\n" << terminal.screen();
}

// A gateway that crashes at the prompt is named in the last line, with no
// place (the statement was just typed), and kalorix ends by its signal.
TEST(Prompt, ReportsAGatewayThatCrashesAndEndsByItsSignal)
{
    if (KALORIX_SANITIZED)
    {
        GTEST_SKIP() << "a sanitizer's build keeps the sanitizer's report of a crash";
    }
    TempFolder home;
    const auto noCore = [] {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    };
    Terminal terminal(home.path, home.path, {"--no-toolbox"}, noCore);
    terminal.showsUntil("--> ");
    ASSERT_EQ(terminal.enter("link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", \"blind_first\")"), "");
    terminal.type("inject_fault(1), blind_first([5 6])\n");  // its read fails, and it uses the data anyway
    const std::string line = "kalorix: blind_first crashed (signal 11, Segmentation fault)\r\n";
    EXPECT_NE(terminal.showsUntil(line), "") << terminal.screen();
    EXPECT_EQ(terminal.endingSignal(), SIGSEGV) << terminal.screen();
    terminal.showsUntil("(all it shows, to its end)");
    EXPECT_TRUE(terminal.screen().ends_with(line)) << terminal.screen();
}

TEST(Prompt, KeepsAStatementOfSeveralLinesAsOneHistoryEntry)
{
    TempFolder home;
    const std::string shown = "m = 2x2 double\n1 2\n3 4";
    {
        Terminal terminal(home.path, home.path, {"--no-toolbox"});
        terminal.showsUntil("--> ");
        EXPECT_EQ(terminal.enter("m = [1 2", "... "), "");
        EXPECT_EQ(terminal.enter("3 4]"), shown);
        EXPECT_EQ(terminal.enter("\x10"), shown);  // Ctrl-P: the entry before
        EXPECT_EQ(terminal.end(), 0) << terminal.screen();
    }
    Terminal later(home.path, home.path, {"--no-toolbox"});  // reads the history file back
    later.showsUntil("--> ");
    EXPECT_EQ(later.enter("\x10"), shown);
    EXPECT_EQ(later.enter("\x10\x10\x10"), shown);
    EXPECT_EQ(later.end(), 0) << later.screen();
}

TEST(Prompt, ReadsAHistoryFileWithoutTimestampsAsOneEntryALine)
{
    TempFolder home;
    std::ofstream(home.path / ".kalorix_history") << "a = 1\nb = 2\nc = 3\n";
    Terminal terminal(home.path, home.path, {"--no-toolbox"});
    terminal.showsUntil("--> ");
    EXPECT_EQ(terminal.enter("\x10\x10"), "b = 2");
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();
}

TEST(Prompt, HistoryFileStaysBoundedWhileTheSessionRuns)
{
    TempFolder home;
    const fs::path file = home.path / ".kalorix_history";
    {
        std::ofstream seeded(file);
        for (int k = 0; k < 1500; ++k)
        {
            seeded << '#' << 1700000000 + k << "\nold" << k << " = [1\n2]\n";  // entries of two lines
        }
    }
    Terminal terminal(home.path, home.path, {"--no-toolbox"});
    terminal.showsUntil("--> ");
    EXPECT_EQ(terminal.enter("x = 1"), "x = 1");

    const std::vector<std::string> lines = linesOf(file);
    ASSERT_EQ(lines.size(), 999u * 3 + 2) << "the newest 999 entries seeded, then the one typed";
    EXPECT_EQ(lines[0][0], '#');
    EXPECT_EQ(lines[1], "old501 = [1");  // whole entries only
    EXPECT_EQ(lines[lines.size() - 3], "2]");
    EXPECT_EQ(lines.back(), "x = 1");
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();
}

TEST(Prompt, ReadsTheHistoryFileInTheFormsItFinds)
{
    struct Case
    {
        const char* kept;
        const char* keys;
        const char* shown;
    };
    const Case cases[] = {
        // as an earlier prompt wrote it: a comment line stays in its entry
        {"#1700000000\nm = [1 2\n#1 row\n3 4]\n#1700000001\nx = 5\n", "\x10\x10", "m = 2x2 double\n1 2\n3 4"},
        {"a = 1\nb = 2\n#1700000000\nm = [1 2\n3 4]\n", "\x10\x10", "b = 2"},  // one a line, then marked
        {"#1700000000\nm = [1 2\n3 4]\n#1700000001\nx = 5", "\x10", "x = 5"},   // no last line feed
        {"a = 1\n\n  \nb = 2\n", "\x10\x10", "a = 1"},                          // blank lines are no entries
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kept);
        TempFolder home;
        std::ofstream(home.path / ".kalorix_history") << c.kept;
        Terminal terminal(home.path, home.path, {"--no-toolbox"});
        terminal.showsUntil("--> ");
        EXPECT_EQ(terminal.enter(c.keys), c.shown);
        EXPECT_EQ(terminal.end(), 0) << terminal.screen();
    }
}

TEST(Prompt, KeepsLinesThatBeginWithHashInTheirEntry)
{
    TempFolder home;
    const std::string shown = "m = 2x2 double\n1 2\n3 4";
    {
        Terminal terminal(home.path, home.path, {"--no-toolbox"});
        terminal.showsUntil("--> ");
        EXPECT_EQ(terminal.enter("#7"), "");  // a comment of its own is an entry too
        // Comment lines, some of them "#" and digits, as the lines that mark
        // where an entry begins are.
        for (const char* line : {"m = [1 2", "#1 row", "#12", "##3", "# note"})
        {
            EXPECT_EQ(terminal.enter(line, "... "), "");
        }
        EXPECT_EQ(terminal.enter("3 4]"), shown);
        EXPECT_EQ(terminal.end(), 0) << terminal.screen();
    }
    Terminal later(home.path, home.path, {"--no-toolbox"});
    later.showsUntil("--> ");
    EXPECT_EQ(later.enter("\x10"), shown);
    EXPECT_NE(later.screen().find("--> m = [1 2^J#1 row^J#12^J##3^J# note^J3 4]\r\n"), std::string::npos)
        << later.screen();
    EXPECT_EQ(later.enter("\x10\x10\x10"), "");
    EXPECT_NE(later.screen().find("#7\r\n--> "), std::string::npos) << later.screen();
    EXPECT_EQ(later.end(), 0) << later.screen();
}

// Two prompts of one user at once, on a history that is full: no statement
// of either is lost, and a later prompt gives every one back.
TEST(Prompt, TwoPromptsSharingTheHistoryLoseNoStatement)
{
    TempFolder home;
    const fs::path file = home.path / ".kalorix_history";
    {
        std::ofstream seeded(file);
        for (int k = 0; k < 1000; ++k)
        {
            seeded << '#' << 1700000000 + k << "\nold" << k << " = " << k << '\n';
        }
    }
    constexpr int each = 150;
    const auto numbered = [](const std::string& name, int from, int to) {
        std::vector<std::string> statements;
        for (int k = from; k < to; ++k)
        {
            statements.push_back(name + std::to_string(k) + " = " + std::to_string(k));  // shows itself
        }
        return statements;
    };
    const auto typeAll = [&](const std::string& name) {
        Terminal terminal(home.path, home.path, {"--no-toolbox"});
        terminal.showsUntil("--> ");
        for (const std::string& statement : numbered(name, 0, each))
        {
            const std::string shown = terminal.enter(statement);
            if (shown != statement)
            {
                ADD_FAILURE() << shown;
                return;
            }
        }
        EXPECT_EQ(terminal.end(), 0) << terminal.screen();
    };
    std::thread first(typeAll, "a");
    std::thread second(typeAll, "b");
    first.join();
    second.join();

    const std::vector<std::string> kept = statementLinesOf(file);
    ASSERT_EQ(kept.size(), 1000u);
    const auto typed = kept.begin() + 1000 - 2 * each;
    EXPECT_EQ(std::vector<std::string>(kept.begin(), typed), numbered("old", 2 * each, 1000));
    for (const char* name : {"a", "b"})
    {
        std::vector<std::string> its;
        std::copy_if(typed, kept.end(), std::back_inserter(its),
                     [&](const std::string& line) { return line[0] == *name; });
        EXPECT_EQ(its, numbered(name, 0, each)) << "each prompt's statements, in the order typed";
    }

    // Back 300 entries; then Ctrl-O runs each and brings the next, Enter the newest.
    Terminal later(home.path, home.path, {"--no-toolbox"});
    later.showsUntil("--> ");
    std::string keys = "\x1b" + std::to_string(2 * each) + "\x10";
    for (auto statement = typed; statement != kept.end(); ++statement)
    {
        ASSERT_EQ(later.press(keys + (statement + 1 == kept.end() ? "\n" : "\x0f")), *statement) << later.screen();
        keys.clear();
    }
    EXPECT_EQ(later.end(), 0) << later.screen();
}

// A rewrite of the history that fails, here past a file-size limit of 8 KiB
// that the 1,000 entries exceed, leaves the file as it was and nothing beside
// it: the session goes on without the file, with one warning. The limit is
// the shell's ulimit -f, with the signal a write past it sends as it comes.
TEST(Prompt, AFailedRewriteOfTheHistoryLeavesItAsItWasAndNoTemporary)
{
    TempFolder home;
    const fs::path file = home.path / ".kalorix_history";
    std::vector<std::string> kept;
    {
        std::ofstream seeded(file);
        for (int k = 0; k < 1000; ++k)
        {
            kept.push_back("old" + std::to_string(k) + " = " + std::to_string(k));
            seeded << '#' << 1700000000 + k << '\n' << kept.back() << '\n';
        }
    }
    auto smallFiles = [] {
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL);
    };
    Terminal terminal(home.path, home.path, {"--no-toolbox"}, smallFiles);
    terminal.showsUntil("--> ");
    EXPECT_EQ(terminal.enter("x = 1"),
              "kalorix: cannot keep the history in " + file.string() + ".new: File too large\nx = 1");
    EXPECT_EQ(terminal.enter("y = 2"), "y = 2");
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();
    EXPECT_EQ(statementLinesOf(file), kept);
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path), fs::directory_iterator()), 1) << "nothing beside it";
}

// Devices that give bytes without end, a named pipe that would wait for a
// writer, a folder: not one is read or written, with one warning.
TEST(Prompt, LeavesAHistoryThatIsNoRegularFileAlone)
{
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
        {"a link to /dev/full", [](const fs::path& file) { fs::create_symlink("/dev/full", file); }},
        {"a named pipe", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder home;
        const fs::path file = home.path / ".kalorix_history";
        c.make(file);
        const fs::file_status made = fs::symlink_status(file);
        const std::string warning = "kalorix: the history file " + fs::canonical(file).string() +
                                    " is not a regular file: the statements typed are not kept in it\r\n";
        {
            Terminal terminal(home.path, home.path, {"--no-toolbox"});
            const std::string start = terminal.showsUntil("--> ");
            EXPECT_NE(start.find(warning), std::string::npos) << start;
            EXPECT_EQ(terminal.enter("x = 1"), "x = 1");
            EXPECT_EQ(terminal.enter("\x10"), "x = 1");  // the session's own history goes on
            EXPECT_EQ(terminal.end(), 0) << terminal.screen();
            const std::string& screen = terminal.screen();
            EXPECT_EQ(screen.find(warning, screen.find(warning) + 1), std::string::npos) << "one warning";
        }
        EXPECT_EQ(fs::symlink_status(file).type(), made.type());
        EXPECT_EQ(std::distance(fs::directory_iterator(home.path), fs::directory_iterator()), 1) << "nothing beside it";
        if (fs::is_directory(file))
        {
            EXPECT_TRUE(fs::is_empty(file));
        }
    }
}

// A file far over the size the history may take is read at its end only,
// and cut down at the first statement.
TEST(Prompt, ReadsOnlyTheEndOfAHugeHistoryFile)
{
    TempFolder home;
    const fs::path file = home.path / ".kalorix_history";
    std::ofstream(file).close();
    fs::resize_file(file, std::uintmax_t{3} << 30);  // holes: no disk taken
    std::ofstream(file, std::ios::app) << "\n#1700000000\nlast = 7\n";

    Terminal terminal(home.path, home.path, {"--no-toolbox"});
    const std::string start = terminal.showsUntil("--> ");
    EXPECT_NE(start.find("kalorix: the history file " + file.string() +
                         " is over 8 MiB: only its newest entries are kept\r\n"),
              std::string::npos)
        << start;
    EXPECT_EQ(terminal.enter("\x10"), "last = 7");
    EXPECT_EQ(terminal.enter("x = 1"), "x = 1");
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();
    ASSERT_LT(fs::file_size(file), 1024u);
    EXPECT_EQ(statementLinesOf(file), (std::vector<std::string>{"last = 7", "last = 7", "x = 1"}));
}

// Another program that keeps the history file locked holds a statement up
// for a few seconds; then the prompt goes on without the file.
TEST(Prompt, GoesOnWithoutAHistoryFileThatAnotherProgramKeepsLocked)
{
    TempFolder home;
    const fs::path file = home.path / ".kalorix_history";
    std::ofstream(file) << "a = 1\n";
    Terminal terminal(home.path, home.path, {"--no-toolbox"});
    terminal.showsUntil("--> ");
    const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_EQ(terminal.enter("x = 1"), "kalorix: the history file " + file.string() +
                                           " stays locked by another program: the statements typed are not kept in "
                                           "it\nx = 1");
    close(held);
    EXPECT_EQ(terminal.enter("y = 2"), "y = 2");
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();
    EXPECT_EQ(linesOf(file), std::vector<std::string>{"a = 1"});
}

}  // namespace
