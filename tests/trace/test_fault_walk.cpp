// kalorix --fault-walk: every failure path of a statement, one step per
// fallible host operation, and its clean run, on the toolbox (which holds)
// and on a toolbox of the tests' own that breaks the contract in each way the
// walk names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "broken_toolbox.hxx"
#include "kalorix_process.hxx"
#include "sanitized.hxx"
#include "temp_folder.hxx"

namespace
{

using trevak::test::cHeapNote;
using trevak::test::kalorix;
using trevak::test::leakingEnvironment;
using trevak::test::untranslatedEnvironment;

// What the walk wrote on standard error after its note that it cannot watch
// the C heap, where it says that.
std::string afterTheNote(const std::string& err)
{
    return err.starts_with(cHeapNote) ? err.substr(cHeapNote.size()) : err;
}

const std::string linkStalling = "link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", \"stalling\");\n";
const std::string linkedStalling = "line 1: link(\"" BROKEN_LIBRARY
                                   "\", \"broken_gateways\", \"stalling\"): 0 fallible operations; clean run: no result\n";

TEST(FaultWalk, NamesEachFailedOperationAndWhatWasReported)
{
    const trevak::test::Run run = kalorix({"--fault-walk", "-e", "c_sum(3, 8)"}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "line 1: c_sum(3, 8): 5 fallible operations; clean run: a result\n"
              "  1/5 held: c_sum: getVarAddressFromPosition(1) failed; error 21 \"c_sum: No variable at position 1.\"\n"
              "  2/5 held: c_sum: getVarAddressFromPosition(2) failed; error 21 \"c_sum: No variable at position 2.\"\n"
              "  3/5 held: c_sum: getScalarDouble(input 1) failed; "
              "error 999 \"c_sum: Wrong size for input argument #1: A scalar expected.\"\n"
              "  4/5 held: c_sum: getScalarDouble(input 2) failed; "
              "error 999 \"c_sum: Wrong size for input argument #2: A scalar expected.\"\n"
              // c_sum does not look at its creation: the host's own report holds the step.
              "  5/5 held: c_sum: createScalarDouble(3, 11) failed; "
              "error 26 \"c_sum: No more memory for the variable at position 3.\"\n"
              "fault walk: 1 statement, 5 steps, 5 held, 0 breached\n");
    EXPECT_EQ(run.err, cHeapNote);
}

TEST(FaultWalk, EveryToolboxFunctionHolds)
{
    const char* script = "c_sum(3, 8)\n"
                         "c_sub(3, 8)\n"
                         "c_multiplybypi([1 2; 3 4])\n"
                         "[d, n] = foo([1 2; 3 4], [true false; false true])\n"
                         "c_error()\n"
                         "c_error6()\n"
                         "c_sum6(2, 3)\n"
                         "c_sub6(2, 3)\n"
                         "c_multiplybypi6([1 2; 3 4])\n"
                         "[d, n] = foo6([1 2; 3 4], [true false; false true])\n"
                         "cpp_find(\"hello world\", \"world\")\n"
                         "cpp_error()\n"
                         "[d, n] = cpp_foo([1 2; 3 4], [true false; false true])\n"
                         "cpp_sum(2, 3)\n"
                         "cpp_sub(2, 3)\n"
                         "cpp_multiplybypi([1 2; 3 4])\n"
                         "fortran_sum(3, 8)\n"
                         // Several calls in one statement: the steps count over all of them.
                         "c_sum(c_sub(1, 2), cpp_sum(3, 4))\n";
    const trevak::test::Run run = kalorix({"--fault-walk", "-e", script}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("BREACH"), std::string::npos) << run.out;
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(run.out, summary,
                                  std::regex("\nfault walk: 18 statements, ([0-9]+) steps, ([0-9]+) held, 0 breached\n$")))
        << run.out;
    EXPECT_EQ(summary[1], summary[2]);
    // Each statement that reaches the host's fallible operations is walked, the last through both its calls.
    EXPECT_NE(run.out.find("line 11: cpp_find(\"hello world\", \"world\"): 13 fallible operations"), std::string::npos);
    EXPECT_NE(run.out.find("line 18: c_sum(c_sub(1, 2), cpp_sum(3, 4)): "), std::string::npos);
    EXPECT_NE(run.out.find(" held: c_sub: getVarAddressFromPosition(1) failed"), std::string::npos);
    EXPECT_NE(run.out.find(" held: c_sum: createScalarDouble(3, 6) failed"), std::string::npos);
}

TEST(FaultWalk, ReadsScriptsFromFilesAndStandardInput)
{
    const trevak::test::TempFolder folder;
    const std::string file = (folder.path / "walk.kal").string();
    std::ofstream(file) << "x = 3;\n# a comment\nc_sum6(x, 1);\n";
    const std::string want = "line 1: x = 3: 0 fallible operations; clean run: a result\n"
                             "line 3: c_sum6(x, 1): 3 fallible operations; clean run: a result\n"
                             "  1/3 held: c_sum6: kalorix_internal_getDouble_safe(input 1) failed; "
                             "error 999 \"csum6: Unable to read input argument #1.\"\n"
                             "  2/3 held: c_sum6: kalorix_internal_getDouble_safe(input 2) failed; "
                             "error 999 \"csum6: Unable to read input argument #2.\"\n"
                             "  3/3 held: c_sum6: kalorix_internal_createDouble_safe(4) failed; "
                             "error 999 \"csum6: No more memory.\"\n"
                             "fault walk: 2 statements, 3 steps, 3 held, 0 breached\n";
    const trevak::test::Run fromFile = kalorix({"--fault-walk", file}, "", untranslatedEnvironment);
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.out, want);
    const trevak::test::Run fromInput =
        kalorix({"--fault-walk", "-"}, "x = 3;\n# a comment\nc_sum6(x, 1);\n", untranslatedEnvironment);
    EXPECT_EQ(fromInput.status, 0);
    EXPECT_EQ(fromInput.out, want);

    // A syntax error is reported as a run reports it: on standard error, and
    // where it is in a script file.
    const trevak::test::Run syntax = kalorix({"--fault-walk", "-e", "c_sum(3,"}, "", untranslatedEnvironment);
    EXPECT_EQ(syntax.status, 1);
    EXPECT_EQ(syntax.out, "");
    EXPECT_EQ(afterTheNote(syntax.err).rfind("error 2: line 1, column ", 0), 0u) << syntax.err;
    std::ofstream(file) << "x = 3;\nc_sum(1,, 2)\n";
    const trevak::test::Run located = kalorix({"--fault-walk", file}, "", untranslatedEnvironment);
    EXPECT_EQ(located.status, 1);
    EXPECT_EQ(located.out, "line 1: x = 3: 0 fallible operations; clean run: a result\n");
    EXPECT_EQ(afterTheNote(located.err),
              "error 2: line 2, column 9: expected an expression, found ','\n  at " + file + ":2\n");
    std::remove(file.c_str());
}

// A read that fails, a folder for a script, a statement past its bound, a
// syntax error: the walk reads its script as a run does, so each is the
// error a run of the script reports, with its status, and what was read
// before it is walked. A script that could not be read whole gets no summary.
TEST(FaultWalk, ReadsAScriptAsARunDoes)
{
    trevak::test::TempFolder folder;
    const std::string syntax = (folder.path / "syntax.kal").string();
    std::ofstream(syntax) << "x = 1\nc_sum(1,, 2)\ny = 2\n";
    const auto closedInput = [] { close(STDIN_FILENO); };
    const auto folderAsInput = [] {
        const int root = open("/", O_RDONLY | O_DIRECTORY);
        if (root < 0 || dup2(root, STDIN_FILENO) < 0)
        {
            _exit(126);
        }
    };
    const std::string x = "line 1: x = 1: 0 fallible operations; clean run: a result\n";
    struct Case
    {
        std::vector<std::string> args;
        std::function<void()> inChild;
        std::string walked;  // the walk's report
    };
    const Case cases[] = {
        {{"/proc/self/mem"}, {}, ""},
        {{"-"}, closedInput, ""},
        {{"-"}, folderAsInput, ""},
        {{"/"}, {}, ""},
        {{"/dev/zero"}, {}, ""},
        {{"--keep-going", "/dev/zero"}, {}, ""},  // read no further than a statement's bound
        {{syntax}, {}, x},
        {{"-e", "x = 1\nc_sum(1,, 2)\ny = 2"}, {}, x},
        // Past a syntax error, on with the next line.
        {{"--keep-going", syntax}, {}, x + "line 3: y = 2: 0 fallible operations; clean run: a result\n"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {"--no-toolbox"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        const trevak::test::Run run = kalorix(args, "", untranslatedEnvironment, c.inChild);
        args.insert(args.begin(), "--fault-walk");
        const trevak::test::Run walk = kalorix(args, "", untranslatedEnvironment, c.inChild);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(afterTheNote(walk.err), run.err);
        EXPECT_EQ(walk.status, run.status);
        EXPECT_EQ(walk.out, c.walked);
    }
}

// The walk holds one statement at a time, never its script: one of 256 MiB
// (comment lines around two statements) is walked in far less memory.
TEST(FaultWalk, HoldsOneStatementAtATime)
{
    constexpr std::size_t MiB = 1024 * 1024;
    trevak::test::TempFolder folder;
    const std::string script = (folder.path / "long.kal").string();
    {
        std::ofstream file(script, std::ios::binary);
        const std::string comment = "# " + std::string(MiB - 3, 'c') + "\n";
        file << "x = 1\n";
        for (int line = 0; line < 256; ++line)
        {
            file << comment;
        }
        file << "y = 2\n";
    }
    const trevak::test::Run run = kalorix({"--no-toolbox", "--fault-walk", script}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "line 1: x = 1: 0 fallible operations; clean run: a result\n"
                       "line 258: y = 2: 0 fallible operations; clean run: a result\n"
                       "fault walk: 2 statements, 0 steps, 0 held, 0 breached\n");
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, static_cast<long>(128 * MiB / 1024)) << "kilobytes at most, in any child";
}

// A step that does not end within the limit is ended and named a breach, and
// the walk goes on; a statement whose clean run does not end is not run again.
TEST(FaultWalk, EndsAStepThatRunsPastItsLimit)
{
    const std::string script = linkStalling +
                               "stalling(4)\n"
                               "stalling([1 2])\n"  // its clean run reads a matrix as a scalar, and stalls
                               "x = 1\n";
    const trevak::test::Run run =
        kalorix({"--no-toolbox", "--fault-walk", "--step-limit", "1", "-e", script}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, linkedStalling +
                           "line 2: stalling(4): 3 fallible operations; clean run: a result\n"
                           "  1/3 held: stalling: getVarAddressFromPosition(1) failed; "
                           "error 21 \"stalling: No variable at position 1.\"\n"
                           "  2/3 BREACH: stalling: getScalarDouble(input 1) failed; did not end within 1 s\n"
                           "  3/3 held: stalling: createScalarDouble(2, 4) failed; "
                           "error 26 \"stalling: No more memory for the variable at position 2.\"\n"
                           "line 3: stalling([1 2]): clean run did not end within 1 s\n"
                           "line 4: x = 1: 0 fallible operations; clean run: a result\n"
                           "fault walk: 4 statements, 4 steps, 2 held, 2 breached\n");
}

// Ending the walk ends the step it runs: nothing is left running, nor left
// for anyone to reap, and the report up to that step stays.
TEST(FaultWalk, EndingTheWalkEndsItsStep)
{
    // A step left behind would become this test's child.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(strsignal(signal));
        // The gateway sends the walk the signal from the step it stalls in.
        const std::string script = linkStalling + "stalling(4, " + std::to_string(signal) + ")\n";
        const trevak::test::Run run = kalorix({"--no-toolbox", "--fault-walk", "-e", script}, "", untranslatedEnvironment);
        EXPECT_EQ(run.status, -1) << "not ended by the signal";
        EXPECT_EQ(run.out, linkedStalling + "line 2: stalling(4, " + std::to_string(signal) +
                               "): 3 fallible operations; clean run: a result\n"
                               "  1/3 held: stalling: getVarAddressFromPosition(1) failed; "
                               "error 21 \"stalling: No variable at position 1.\"\n");
        int step = 0;
        ASSERT_EQ(std::sscanf(afterTheNote(run.err).c_str(), "stalling %d", &step), 1) << run.err;
        EXPECT_EQ(kill(step, 0), -1);
        EXPECT_EQ(errno, ESRCH);
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        if (kill(step, SIGKILL) == 0)
        {
            waitpid(step, nullptr, 0);  // not left running after a failure either
        }
    }
}

// The lines of a report that contain every one of parts.
std::vector<std::string> linesWith(const std::string& report, std::initializer_list<const char*> parts)
{
    std::vector<std::string> found;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
    {
        bool all = true;
        for (const char* part : parts)
        {
            all = all && line.find(part) != std::string::npos;
        }
        if (all)
        {
            found.push_back(line);
        }
    }
    return found;
}

TEST(FaultWalk, NamesEachBreachOfABrokenToolbox)
{
    const std::string script = "link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", "
                               "[\"leaky_length\" \"lax_sum\" \"blind_first\" \"hoarding\"]);\n"
                               "leaky_length(\"abc\")\n"
                               "lax_sum(1, 2)\n"
                               "blind_first([5 6])\n"
                               "hoarding()\n";
    const trevak::test::Run run = kalorix({"--no-toolbox", "--fault-walk", "-e", script}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 1);
    const char* breached[] = {
        // A host-heap block kept on the path of a failed read.
        "  5/6 BREACH: leaky_length: getMatrixOfString(input 1, [3], [block 1]) failed; "
        "error 23 \"leaky_length: Unable to read the variable at position 1.\"; 1 host-heap block left behind",
        // A result given after failed reads.
        "  3/5 BREACH: lax_sum: getScalarDouble(input 1) failed; no error reported; "
        "a result given although the operation failed",
        "  4/5 BREACH: lax_sum: getScalarDouble(input 2) failed; no error reported; "
        "a result given although the operation failed",
    };
    for (const char* line : breached)
    {
        EXPECT_EQ(linesWith(run.out, {line}).size(), 1u) << line << "\nin\n" << run.out;
    }
    // Failures the broken gateways do handle still hold.
    EXPECT_EQ(linesWith(run.out, {" held: leaky_length: MyHeapAlloc(4, broken_gateways:1) failed; error 999"}).size(),
              1u)
        << run.out;
    // A crash ends its step only: the walk goes on to the next one. The walk
    // reports it, the step no line of its own.
    EXPECT_EQ(linesWith(run.out, {"/2 BREACH: blind_first: kalorix_internal_getDoubleArray_safe(input 1) failed; "})
                  .size(),
              1u)
        << run.out;
    EXPECT_EQ(run.err.find("crashed"), std::string::npos) << run.err;
    // A value interface gateway that gives no value for its output breaks the contract.
    EXPECT_EQ(linesWith(run.out, {"  2/2 BREACH: blind_first: kalorix_internal_createDouble_safe(5) failed; error 998 "
                                  "\"blind_first: The gateway gave no value for output 1.\"; "
                                  "the gateway broke its contract"})
                  .size(),
              1u)
        << run.out;
    // A value the object gateway made and kept when its block could not be had.
    EXPECT_EQ(linesWith(run.out, {" BREACH: hoarding: MyHeapAlloc(8, broken_gateways:3) failed; "
                                  "error 999 \"hoarding: No more memory.\"; 1 value left behind"})
                  .size(),
              1u)
        << run.out;
    EXPECT_EQ(linesWith(run.out, {"fault walk: 5 statements, ", " breached"}).size(), 1u) << run.out;
    EXPECT_EQ(linesWith(run.out, {"fault walk: 5 statements, ", ", 0 breached"}).size(), 0u) << run.out;
}

// A failure that reached no report is a breach even where nothing else shows
// it: the gateway hands back its input unchanged and leaves nothing behind.
TEST(FaultWalk, AFailureNothingReportedIsABreach)
{
    const std::string script = "link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", \"heedless\");\n"
                               "x = 7;\n"
                               "x = heedless(x)\n";
    const trevak::test::Run run = kalorix({"--no-toolbox", "--fault-walk", "-e", script}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(linesWith(run.out, {"2/2 "}),
              std::vector<std::string>{"  2/2 BREACH: heedless: getScalarDouble(input 1) failed; no error reported"})
        << run.out;
}

// A leak on an argument error, with no fault injected, is a breach of the
// clean run itself, as a leak on a failure path is of its step: a block
// left behind names where it was taken, a value the operation that made it.
TEST(FaultWalk, ChecksTheCleanRunAsEveryStep)
{
    const std::string link = "link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", "
                             "[\"leaky_twice\" \"leaky_clip\" \"hoarding\"])";
    const std::string script = link + "\n"
                                      "leaky_twice(\"a\")\n"
                                      "leaky_twice(2)\n"
                                      "leaky_clip(1, 2, 1)\n"
                                      "leaky_clip(5, 1, 2)\n"
                                      "hoarding()\n";
    const trevak::test::Run run = kalorix({"--no-toolbox", "--fault-walk", "-e", script}, "", leakingEnvironment());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "line 1: " + link +
                  ": 0 fallible operations; clean run: no result\n"
                  "line 2: leaky_twice(\"a\"): 2 fallible operations; clean run BREACH: "
                  "error 999 \"leaky_twice: Wrong type for input argument #1: A scalar expected.\"; "
                  "1 host-heap block left behind, taken at broken_gateways:5\n"
                  "  1/2 held: leaky_twice: MyHeapAlloc(16, broken_gateways:5) failed; "
                  "error 999 \"leaky_twice: No more memory.\"\n"
                  "  2/2 held: leaky_twice: getVarAddressFromPosition(1) failed; "
                  "error 21 \"leaky_twice: No variable at position 1.\"\n"
                  "line 3: leaky_twice(2): 4 fallible operations; clean run: a result\n"
                  "  1/4 held: leaky_twice: MyHeapAlloc(16, broken_gateways:5) failed; "
                  "error 999 \"leaky_twice: No more memory.\"\n"
                  "  2/4 held: leaky_twice: getVarAddressFromPosition(1) failed; "
                  "error 21 \"leaky_twice: No variable at position 1.\"\n"
                  "  3/4 BREACH: leaky_twice: getScalarDouble(input 1) failed; "
                  "error 999 \"leaky_twice: Wrong type for input argument #1: A scalar expected.\"; "
                  "1 host-heap block left behind, taken at broken_gateways:5\n"
                  "  4/4 held: leaky_twice: createScalarDouble(2, 4) failed; "
                  "error 26 \"leaky_twice: No more memory for the variable at position 2.\"\n"
                  "line 4: leaky_clip(1, 2, 1): 1 fallible operation; clean run BREACH: "
                  "error 999 \"leaky_clip: The lower bound exceeds the upper bound.\"; "
                  "1 value left behind, made by leaky_clip: types::Double(1, 1, false, false)\n"
                  "  1/1 held: leaky_clip: types::Double(1, 1, false, false) failed; "
                  "error 26 \"leaky_clip: No more memory.\"\n"
                  "line 5: leaky_clip(5, 1, 2): 1 fallible operation; clean run: a result\n"
                  "  1/1 held: leaky_clip: types::Double(1, 1, false, false) failed; "
                  "error 26 \"leaky_clip: No more memory.\"\n"
                  "line 6: hoarding(): 2 fallible operations; clean run: a result\n"
                  "  1/2 held: hoarding: types::Double(1, 1, false, false) failed; "
                  "error 26 \"hoarding: No more memory.\"\n"
                  "  2/2 BREACH: hoarding: MyHeapAlloc(8, broken_gateways:3) failed; "
                  "error 999 \"hoarding: No more memory.\"; "
                  "1 value left behind, made by hoarding: types::Double(1, 1, false, false)\n"
                  // A clean run that breaches counts as a step breached, as one that crashes does.
                  "fault walk: 6 statements, 12 steps, 8 held, 4 breached\n");
    EXPECT_EQ(run.err, cHeapNote);
}

// A leak on success is a breach too; blocks taken at one place are counted
// together, and past the first few places the list ends.
TEST(FaultWalk, GroupsWhatIsLeftBehindByWhereItWasTaken)
{
    const std::string script = "link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", \"spendthrift\");\n"
                               "spendthrift(12)\n";
    const trevak::test::Run run = kalorix({"--no-toolbox", "--fault-walk", "-e", script}, "", leakingEnvironment());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(linesWith(run.out, {"line 2: spendthrift(12): 15 fallible operations; clean run BREACH: a result; "
                                  "12 host-heap blocks left behind, taken at broken_gateways:11 (2 times), "
                                  "broken_gateways:12 (2 times), broken_gateways:13, broken_gateways:14, "
                                  "broken_gateways:15, broken_gateways:16, broken_gateways:17, broken_gateways:18, ..."})
                  .size(),
              1u)
        << run.out;
    EXPECT_EQ(linesWith(run.out, {"  5/15 BREACH: spendthrift: MyHeapAlloc(1, broken_gateways:13) failed; ",
                                  "; 2 host-heap blocks left behind, taken at broken_gateways:11, broken_gateways:12"})
                  .size(),
              1u)
        << run.out;
}

// A gateway that gives no value for an output asked for breaks its
// interface's contract: the host's error 998 is a breach of the clean run,
// as it is of a step (blind_first's, above).
TEST(FaultWalk, ABrokenContractIsABreach)
{
    const trevak::test::Run run =
        kalorix({"--fault-walk", "-e", "[a, b] = c_sum6(1, 2)\nc = c_sum6(1, 2)"}, "", untranslatedEnvironment);
    EXPECT_EQ(run.status, 1);
    const std::string steps = "  1/3 held: c_sum6: kalorix_internal_getDouble_safe(input 1) failed; "
                              "error 999 \"csum6: Unable to read input argument #1.\"\n"
                              "  2/3 held: c_sum6: kalorix_internal_getDouble_safe(input 2) failed; "
                              "error 999 \"csum6: Unable to read input argument #2.\"\n"
                              "  3/3 held: c_sum6: kalorix_internal_createDouble_safe(3) failed; "
                              "error 999 \"csum6: No more memory.\"\n";
    EXPECT_EQ(run.out, "line 1: [a, b] = c_sum6(1, 2): 3 fallible operations; clean run BREACH: "
                       "error 998 \"c_sum6: The gateway gave no value for output 2.\"; "
                       "the gateway broke its contract\n" +
                           steps + "line 2: c = c_sum6(1, 2): 3 fallible operations; clean run: a result\n" + steps +
                           "fault walk: 2 statements, 7 steps, 6 held, 1 breached\n");
    EXPECT_EQ(run.err, cHeapNote);
}

// What a gateway takes from the C heap and never gives back, each time the
// statement runs, is named with its bytes and the gateways the statement
// calls, on the clean run and on each step; what a gateway takes once and
// keeps for its next call (a cache) is no leak, nor what it gives back (the
// toolbox's scratch buffers, above).
TEST(FaultWalk, NamesTheCHeapBytesAStatementKeepsEachTimeItRuns)
{
    const std::string link = "link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", "
                             "[\"forgetful\" \"dropping\" \"labelling\" \"caching\"])";
    const std::string script = link + "\n"
                                      "forgetful(512)\n"
                                      "labelling(\"a\")\n"
                                      "labelling(2)\n"
                                      "dropping(1)\n"
                                      "caching(3)\n"
                                      "caching(forgetful(4096))\n";
    const trevak::test::Run run = kalorix({"--no-toolbox", "--fault-walk", "-e", script}, "", leakingEnvironment());
    EXPECT_EQ(run.err, cHeapNote);
    if (!cHeapNote.empty())
    {
        EXPECT_EQ(run.out.find("C-heap"), std::string::npos) << run.out;
        GTEST_SKIP() << "the allocator serving malloc counts no bytes";
    }
    EXPECT_EQ(run.status, 1);
    const std::string kept4096 = "; 4096 C-heap bytes left behind each time it runs, taken by caching or forgetful\n";
    EXPECT_EQ(run.out,
              "line 1: " + link +
                  ": 0 fallible operations; clean run: no result\n"
                  // On success.
                  "line 2: forgetful(512): 3 fallible operations; clean run BREACH: a result; "
                  "512 C-heap bytes left behind each time it runs, taken by forgetful\n"
                  "  1/3 held: forgetful: getVarAddressFromPosition(1) failed; "
                  "error 21 \"forgetful: No variable at position 1.\"\n"
                  "  2/3 held: forgetful: getScalarDouble(input 1) failed; "
                  "error 999 \"forgetful: A scalar expected.\"\n"
                  "  3/3 BREACH: forgetful: createScalarDouble(2, 512) failed; "
                  "error 26 \"forgetful: No more memory for the variable at position 2.\"; "
                  "512 C-heap bytes left behind each time it runs, taken by forgetful\n"
                  // On an argument error, with no fault injected: the bytes strdup took for 29 characters.
                  "line 3: labelling(\"a\"): 0 fallible operations; clean run BREACH: "
                  "error 999 \"labelling: Doubles expected.\"; "
                  "32 C-heap bytes left behind each time it runs, taken by labelling\n"
                  "line 4: labelling(2): 0 fallible operations; clean run: a result\n"
                  // On a failure path alone.
                  "line 5: dropping(1): 1 fallible operation; clean run: a result\n"
                  "  1/1 BREACH: dropping: types::Double(1, 1, false, false) failed; "
                  "error 26 \"dropping: No more memory.\"; "
                  "64 C-heap bytes left behind each time it runs, taken by dropping\n"
                  "line 6: caching(3): 3 fallible operations; clean run: a result\n"
                  "  1/3 held: caching: getVarAddressFromPosition(1) failed; "
                  "error 21 \"caching: No variable at position 1.\"\n"
                  "  2/3 held: caching: getScalarDouble(input 1) failed; error 999 \"caching: A scalar expected.\"\n"
                  "  3/3 held: caching: createScalarDouble(2, 3) failed; "
                  "error 26 \"caching: No more memory for the variable at position 2.\"\n"
                  // Which of the gateways a statement calls kept them is not told.
                  "line 7: caching(forgetful(4096)): 6 fallible operations; clean run BREACH: a result" +
                  kept4096 +
                  "  1/6 held: forgetful: getVarAddressFromPosition(1) failed; "
                  "error 21 \"forgetful: No variable at position 1.\"\n"
                  "  2/6 held: forgetful: getScalarDouble(input 1) failed; "
                  "error 999 \"forgetful: A scalar expected.\"\n"
                  "  3/6 BREACH: forgetful: createScalarDouble(2, 4096) failed; "
                  "error 26 \"forgetful: No more memory for the variable at position 2.\"" +
                  kept4096 +
                  "  4/6 BREACH: caching: getVarAddressFromPosition(1) failed; "
                  "error 21 \"caching: No variable at position 1.\"" +
                  kept4096 +
                  "  5/6 BREACH: caching: getScalarDouble(input 1) failed; error 999 \"caching: A scalar expected.\"" +
                  kept4096 +
                  "  6/6 BREACH: caching: createScalarDouble(2, 4096) failed; "
                  "error 26 \"caching: No more memory for the variable at position 2.\"" +
                  kept4096 + "fault walk: 7 statements, 16 steps, 7 held, 9 breached\n");
}

// Where another allocator serves malloc, a sanitizer's here, there are no
// byte counts, whatever the build: the walk and --check each say once that
// they look for no C-heap leak, and report none.
TEST(FaultWalk, SaysOnceWhereMallocCountsNoBytes)
{
    // A sanitized build serves malloc from its sanitizer's allocator
    // already; a plain one is given AddressSanitizer's in place of jemalloc's.
    if (!KALORIX_SANITIZED && !std::filesystem::exists(SANITIZER_RUNTIME))
    {
        GTEST_SKIP() << "no sanitizer runtime at " SANITIZER_RUNTIME;
    }
    trevak::test::TempFolder folder;
    const std::string link = "link(\"" BROKEN_LIBRARY "\", \"broken_gateways\", \"forgetful\");\n";
    std::vector<std::string> checked;
    for (const char* name : {"one.kal", "two.kal"})
    {
        checked.push_back((folder.path / name).string());
        std::ofstream(checked.back()) << link << "forgetful(512)\n#> ans = 512\n";
    }
    std::map<std::string, std::string> env = leakingEnvironment();
    if (!KALORIX_SANITIZED)
    {
        env["LD_PRELOAD"] = SANITIZER_RUNTIME;
        env["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    const std::string said = "kalorix: a gateway's own C-heap leaks are not looked for here: "
                             "the allocator serving malloc counts no bytes\n";
    const trevak::test::Run walk =
        kalorix({"--no-toolbox", "--fault-walk", "-e", link + "forgetful(512)\nforgetful(512)"}, "", env);
    EXPECT_EQ(walk.err, said);
    EXPECT_EQ(walk.status, 0) << walk.out;
    std::vector<std::string> args = {"--no-toolbox", "--check"};
    args.insert(args.end(), checked.begin(), checked.end());
    const trevak::test::Run check = kalorix(args, "", env);
    EXPECT_EQ(check.err, said);
    EXPECT_EQ(check.out, "2 of 2 checked scripts passed\n");
    EXPECT_EQ(check.status, 0);
}

}  // namespace
