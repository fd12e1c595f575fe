// The interactive prompt, on a real pseudo-terminal: errors are shown and the
// session goes on, a matrix may span lines, end of input ends it with status
// 0, and the lines typed are kept in $HOME/.kalorix_history.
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

namespace
{

namespace fs = std::filesystem;

std::size_t prompts(const std::string& screen)
{
    std::size_t count = 0;
    for (const char* prompt : {"--> ", "... "})
    {
        for (std::size_t at = screen.find(prompt); at != std::string::npos; at = screen.find(prompt, at + 1))
        {
            ++count;
        }
    }
    return count;
}

// Reads what the terminal shows until `want` prompts have appeared, or the
// other side has gone. The poll limit only keeps a broken prompt from hanging
// the suite; it measures nothing.
bool readUntil(int terminal, std::string& screen, std::size_t want)
{
    char buffer[4096];
    while (want == 0 || prompts(screen) < want)
    {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 60000) <= 0)
        {
            return false;
        }
        ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            return want == 0;  // EIO once the child has gone
        }
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

TEST(Prompt, ShowsErrorsAndGoesOnUntilEndOfInput)
{
    char folder[] = "/tmp/kalorix-home-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string home = folder;

    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setenv("HOME", home.c_str(), 1);
        setenv("TERM", "dumb", 1);
        execl(TREVAK_BUILD_DIR "/bin/kalorix", "kalorix", "--no-toolbox", static_cast<char*>(nullptr));
        _exit(127);
    }
    // An error ends only its own statement: x = 1 on the same line still
    // runs. Ctrl-D ends the session.
    const std::vector<std::string> typed = {"x = 3\n", "nope, x = 1\n", "m = [1 2\n", "3 4]\n", "x\n", "\x04"};
    std::string screen;
    bool answered = true;
    for (std::size_t line = 0; line < typed.size() && answered; ++line)
    {
        answered = readUntil(terminal, screen, line + 1);
        answered = answered && write(terminal, typed[line].data(), typed[line].size()) ==
                                   static_cast<ssize_t>(typed[line].size());
    }
    answered = answered && readUntil(terminal, screen, 0);
    if (!answered)
    {
        kill(child, SIGKILL);
    }
    close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(answered) << "the prompt stopped answering; the terminal showed:\n" << screen;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The terminal shows input and output alike: look for the output.
    for (const char* shown : {"x = 3", "error 4: Undefined variable or function: nope.", "m = 2x2 double", "1 2",
                              "3 4", "ans = 1"})
    {
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << " not in:\n" << screen;
    }

    std::ifstream history(home + "/.kalorix_history");
    std::stringstream kept;
    kept << history.rdbuf();
    for (const char* line : {"x = 3\n", "nope, x = 1\n", "m = [1 2\n", "3 4]\n"})
    {
        EXPECT_NE(kept.str().find(line), std::string::npos) << line << " not in history:\n" << kept.str();
    }
    fs::remove_all(home);
}

}  // namespace
