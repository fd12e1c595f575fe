// Runs the real kalorix binary, as a user would from a shell.
#ifndef TREVAK_TESTS_KALORIX_PROCESS_HXX
#define TREVAK_TESTS_KALORIX_PROCESS_HXX

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace trevak::test
{

struct Run
{
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The most a run takes of each of a child's output streams. A child that
// writes more is ended there, and the test fails saying that the cap was
// reached.
inline constexpr std::size_t captureCap = std::size_t{64} << 20;

// Runs the program command[0] (a path) with the arguments after it, input on
// its standard input and the environment changed by env (an empty value
// unsets the variable). inChild, when given, runs in the child just before
// the program starts (to limit its memory, say). Nothing is left on disk,
// and the child does not outlive the test.
Run run(const std::vector<std::string>& command, const std::string& input = "",
        const std::map<std::string, std::string>& env = {}, const std::function<void()>& inChild = {});

// run() of build/bin/kalorix with args.
Run kalorix(const std::vector<std::string>& args, const std::string& input = "",
            const std::map<std::string, std::string>& env = {}, const std::function<void()>& inChild = {});

// kalorix reading its script from a pipe, so that a test can give it
// statements, let it run them, and look at the process in between (its
// memory, say) while kalorix waits for more, or wait for each answer as a
// program driving it would. Its standard output is a pipe, read as it comes;
// its standard error goes to a file of a scratch folder. finish() takes at
// most captureCap of each.
class RunningKalorix
{
public:
    explicit RunningKalorix(const std::vector<std::string>& args = {"-"},
                            const std::map<std::string, std::string>& env = {});
    ~RunningKalorix();  // ends its input and waits for it
    RunningKalorix(const RunningKalorix&) = delete;
    RunningKalorix& operator=(const RunningKalorix&) = delete;

    pid_t pid() const { return m_child; }
    // Writes code, then returns once kalorix has read all of it and waits
    // for more, having run every statement it holds; false if it ended.
    bool run(const std::string& code);
    // Writes code, leaving its input open, then reads standard output until
    // lines more line feeds have come, kalorix ends or timeout passes; what
    // came since the answer before.
    std::string answer(const std::string& code, int lines, std::chrono::milliseconds timeout);
    // Ends its input and gives how it ended, with all it wrote.
    Run finish();

private:
    bool write(const std::string& code);
    // Takes what standard output holds, waiting at most timeout for it;
    // false once it has ended or passed the cap.
    bool take(std::chrono::milliseconds timeout);

    pid_t m_child = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_out;            // what it wrote to standard output so far
    std::size_t m_answered = 0;   // how much of it answer() gave
    bool m_outputCapped = false;
    std::string m_folder;
    bool m_finished = false;
};

// One blank between tokens, no blanks at the ends of lines.
std::string tokens(const std::string& text);

// A script as a user runs it with `kalorix -e`, and what the user sees.
struct Script
{
    const char* code;
    int status;
    const char* out;  // as tokens() gives them
    const char* err;  // likewise
};

// The environment of a run in which no message is translated.
extern const std::map<std::string, std::string> untranslatedEnvironment;
// Likewise, with the French catalogues in use.
extern const std::map<std::string, std::string> frenchEnvironment;

// What kalorix --check and --fault-walk say first on standard error, once,
// where the allocator serving malloc counts no bytes (as in a build with a
// sanitizer, whose allocator this process has too); empty where it counts.
extern const std::string cHeapNote;

// A run of the kalorix command, and what the user sees.
struct Command
{
    std::vector<std::string> args;
    std::string input;  // standard input
    std::string out;    // its tokens
    std::string err;    // exactly
    int status;
    std::map<std::string, std::string> env = untranslatedEnvironment;
};

// Runs the command and checks its exit status, output and errors.
void expectCommand(const Command& command);

// Runs each script and checks its exit status, output and errors.
void expectAsShown(std::span<const Script> scripts, const std::map<std::string, std::string>& env = untranslatedEnvironment);

}  // namespace trevak::test

#endif
