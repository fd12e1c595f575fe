// kalorix's standard streams and script files as a shell hands them over:
// output that cannot be written (a full device, a closed descriptor) is an
// error, a script that is a pipe is read from its one open, and a program
// that drives kalorix over pipes gets each answer before it writes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_streams.hxx"
#include "kalorix_process.hxx"
#include "temp_folder.hxx"

namespace
{

namespace fs = std::filesystem;
using trevak::test::closing;
using trevak::test::kalorix;
using trevak::test::writingTo;

const std::string diskFull = "error 999: Cannot write standard output: No space left on device\n";
const std::string outputClosed = "error 999: Cannot write standard output: Bad file descriptor\n";

TEST(Streams, OutputThatCannotBeWrittenIsAnError)
{
    struct Case
    {
        std::vector<std::string> args;
        std::function<void()> streams;
        int status;
        std::string out;
        std::string err;
    };
    const std::string badType = "error 999: c_sum: Wrong type for input argument #1: A scalar expected.\n";
    const Case cases[] = {
        {{"-e", "c_sum(3, 8)"}, writingTo(1, "/dev/full"), 1, "", diskFull},
        {{"-e", "c_sum(3, 8)"}, closing(1), 1, "", outputClosed},
        {{"--help"}, writingTo(1, "/dev/full"), 1, "", diskFull},
        {{"--version"}, writingTo(1, "/dev/full"), 1, "", diskFull},
        {{"--version"}, closing(1), 1, "", outputClosed},
        {{"--no-toolbox", "-"}, writingTo(1, "/dev/full"), 1, "", diskFull},  // "x = 1" from standard input
        // Far more than a buffer holds: the first write that fails is long
        // gone by the end, and so is its reason.
        {{"--no-toolbox", "-e", "ones(1000, 1000)"}, writingTo(1, "/dev/full"), 1, "",
         "error 999: Cannot write standard output.\n"},
        {{"--no-toolbox", "-e", "x = 1;"}, closing(1), 0, "", ""},  // nothing to write, nothing lost
        // Standard error: nothing can say so, but the status does.
        {{"--trace", "-e", "c_sum(3, 8)"}, writingTo(2, "/dev/full"), 1, "ans = 11\n", ""},
        {{"--trace", "-e", "c_sum(3, 8)"}, closing(2), 1, "ans = 11\n", ""},
        {{"-e", "c_sum(\"a\", 1)"}, writingTo(1, "/dev/full"), 1, "", badType},  // an error's status stays
        {{"--bogus"}, writingTo(2, "/dev/full"), 2, "", ""},                   // and so does a misuse's
        {{"-e", "c_sum(3, 8)"}, writingTo(1, "/dev/null"), 0, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const trevak::test::Run run = kalorix(c.args, "x = 1\n", trevak::test::untranslatedEnvironment, c.streams);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// The walk's report is output like any other.
TEST(Streams, AFaultWalkWhoseReportCannotBeWrittenIsAnError)
{
    const trevak::test::Run run = kalorix({"--fault-walk", "-e", "c_sum6(2, 3)"}, "",
                                          trevak::test::untranslatedEnvironment, writingTo(1, "/dev/full"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(trevak::test::cHeapNote + "error 999: Cannot write standard output", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), trevak::test::cHeapNote.empty() ? 1 : 2) << run.err;
}

// A writer that opens the pipe, writes text and closes it; its pid.
pid_t writeInto(const fs::path& pipe, const std::string& text)
{
    const pid_t writer = fork();
    if (writer == 0)
    {
        const int fd = open(pipe.c_str(), O_WRONLY);
        const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(written && close(fd) == 0 ? 0 : 1);
    }
    return writer;
}

// Opened twice, a named pipe would give its bytes to the first open and
// leave the second waiting for a writer that never comes.
TEST(Streams, AScriptThatIsANamedPipeIsReadFromItsOneOpen)
{
    trevak::test::TempFolder folder;
    const fs::path pipe = folder.path / "script";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    struct Case
    {
        std::vector<std::string> options;
        std::string script;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{}, "c_sum(1, 2)\nx = c_sum(3, 4)\n", 0, "ans = 3\nx = 7\n", ""},
        // Far more than a pipe holds at once, and an error that says where.
        {{"--keep-going"}, std::string(200000, '\n') + "nope\nc_sum(1, 2)\n", 1, "ans = 3\n",
         "error 4: Undefined variable or function: nope.\n  at " + pipe.string() + ":200001\n"},
        // The walk reads it from the same one open.
        {{"--fault-walk"}, "c_sum6(2, 3)\n", 0,
         "line 1: c_sum6(2, 3): 3 fallible operations; clean run: a result\n"
         "  1/3 held: c_sum6: kalorix_internal_getDouble_safe(input 1) failed; error 999 \"csum6: Unable to read input "
         "argument #1.\"\n"
         "  2/3 held: c_sum6: kalorix_internal_getDouble_safe(input 2) failed; error 999 \"csum6: Unable to read input "
         "argument #2.\"\n"
         "  3/3 held: c_sum6: kalorix_internal_createDouble_safe(5) failed; error 999 \"csum6: No more memory.\"\n"
         "fault walk: 1 statement, 3 steps, 3 held, 0 breached\n",
         trevak::test::cHeapNote},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script.substr(c.script.size() - 12));
        const pid_t writer = writeInto(pipe, c.script);
        std::vector<std::string> args = c.options;
        args.push_back(pipe.string());
        const trevak::test::Run run = kalorix(args);
        int status = -1;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer could not write it all";
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// Opened once, a script is still refused as before: missing, a folder,
// unreadable (checked as an ordinary user: permissions do not hold for root).
TEST(Streams, AScriptThatCannotBeReadIsAMisuse)
{
    trevak::test::TempFolder folder;
    fs::permissions(folder.path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path locked = folder.path / "locked.kal";
    std::ofstream(locked) << "disp(1)\n";
    fs::permissions(locked, fs::perms::none);
    auto ordinaryUser = [] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        {
            _exit(126);
        }
    };
    struct Case
    {
        std::string script;
        std::string err;
    };
    const Case cases[] = {
        {locked.string(), "kalorix: cannot open " + locked.string() + ": Permission denied\n"},
        {folder.path.string(), "kalorix: " + folder.path.string() + " is a folder, not a script\n"},
        {(folder.path / "missing.kal").string(),
         "kalorix: cannot open " + (folder.path / "missing.kal").string() + ": No such file or directory\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        const trevak::test::Run run =
            kalorix({"--no-toolbox", c.script}, "", trevak::test::untranslatedEnvironment, ordinaryUser);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

// A program that writes a statement and waits for its answer before it
// writes the next, its end of kalorix's input open all along.
TEST(Streams, AProgramDrivingKalorixOverPipesGetsEachAnswerAtOnce)
{
    using namespace std::chrono_literals;
    struct Exchange
    {
        std::string statement;
        int lines;  // of its answer
        std::string answer;
    };
    struct Case
    {
        std::vector<std::string> args;
        std::vector<Exchange> exchanges;
    };
    const std::vector<Exchange> session = {
        {"c_sum(3, 8)\n", 1, "ans = 11\n"},
        {"x = c_sum(1, 2)\n", 1, "x = 3\n"},
        {"a = 1, b = 2\n", 2, "a = 1\nb = 2\n"},
        {"y = [1, 2\n3, 4]\n", 3, "y = 2x2 double\n  1 2\n  3 4\n"},  // one statement over two lines
        {"nope\nc_sum(x, x)\n", 1, "ans = 6\n"},                       // after an error, on standard error
    };
    const Case cases[] = {
        {{"--keep-going", "-"}, session},
        {{"--keep-going", "/dev/stdin"}, session},  // a script file that is a pipe
        {{"--fault-walk", "-"},
         {{"c_sum6(2, 3)\n", 4,
           "line 1: c_sum6(2, 3): 3 fallible operations; clean run: a result\n"
           "  1/3 held: c_sum6: kalorix_internal_getDouble_safe(input 1) failed; error 999 \"csum6: Unable to read "
           "input argument #1.\"\n"
           "  2/3 held: c_sum6: kalorix_internal_getDouble_safe(input 2) failed; error 999 \"csum6: Unable to read "
           "input argument #2.\"\n"
           "  3/3 held: c_sum6: kalorix_internal_createDouble_safe(5) failed; error 999 \"csum6: No more memory.\"\n"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.back());
        trevak::test::RunningKalorix kalorix(c.args, trevak::test::untranslatedEnvironment);
        for (const Exchange& exchange : c.exchanges)
        {
            SCOPED_TRACE(exchange.statement);
            // Far longer than an answer takes: a timeout is an answer held back.
            ASSERT_EQ(kalorix.answer(exchange.statement, exchange.lines, 20s), exchange.answer);
        }
        const trevak::test::Run run = kalorix.finish();
        EXPECT_EQ(run.status, c.args.front() == "--keep-going" ? 1 : 0);
    }
}

// Write system calls a process has made so far, from /proc/PID/io.
long writeCalls(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);)
    {
        if (line.starts_with("syscw:"))
        {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Statements that are at hand when kalorix reads them are still shown in
// blocks: only a read that may wait is preceded by a write.
TEST(Streams, StatementsAtHandAreShownInBlocks)
{
    trevak::test::RunningKalorix kalorix;
    ASSERT_TRUE(kalorix.run("c_sum(1, 2)\n"));
    const long before = writeCalls(kalorix.pid());
    ASSERT_GE(before, 0) << "no write count in /proc";
    // 12,000 bytes, in the pipe at once and read in one block; 9,000 bytes shown.
    std::string statements;
    std::ostringstream shown;
    shown << "ans = 3\n";
    for (int k = 0; k < 1000; ++k)
    {
        statements += "c_sum(3, 8)\n";
        shown << "ans = 11\n";
    }
    ASSERT_TRUE(kalorix.run(statements));
    EXPECT_LE(writeCalls(kalorix.pid()) - before, 8);  // not one per answer
    const trevak::test::Run run = kalorix.finish();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, shown.str());
    EXPECT_EQ(run.err, "");
}

}  // namespace
