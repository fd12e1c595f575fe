// The interactive prompt, on a real pseudo-terminal, as a person at the
// keyboard has it: banner, errors shown and the session going on, Tab
// completion of names, Ctrl-C, and the history in $HOME/.kalorix_history.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kalorix_process.hxx"
#include "temp_folder.hxx"

namespace
{

namespace fs = std::filesystem;

using trevak::test::TempFolder;

// kalorix on a pseudo-terminal, with HOME and the current folder given.
class Terminal
{
public:
    Terminal(const fs::path& home, const fs::path& folder, std::vector<std::string> args = {})
    {
        m_child = forkpty(&m_terminal, nullptr, nullptr, nullptr);
        if (m_child == 0)
        {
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
        type(std::string(line) + "\n");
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
        int status = 0;
        const bool exited = waitpid(m_child, &status, 0) == m_child;
        m_child = -1;
        return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& screen() const { return m_screen; }

private:
    int m_terminal = -1;
    pid_t m_child = -1;
    std::string m_screen;
    std::size_t m_seen = 0;  // what the last look took
};

std::string undefined(const std::string& name) { return "error 4: Undefined variable or function: " + name + "."; }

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

    std::ifstream kept(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(kept, line);)
    {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 999u * 3 + 2) << "the newest 999 entries seeded, then the one typed";
    EXPECT_EQ(lines[0][0], '#');
    EXPECT_EQ(lines[1], "old501 = [1");  // whole entries only
    EXPECT_EQ(lines[lines.size() - 3], "2]");
    EXPECT_EQ(lines.back(), "x = 1");
    EXPECT_EQ(terminal.end(), 0) << terminal.screen();
}

}  // namespace
